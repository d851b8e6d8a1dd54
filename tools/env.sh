# Sourced by the tool scripts: where the JDK is.
if [ -z "${JAVA_HOME:-}" ] || [ ! -e "$JAVA_HOME/include/jni.h" ]; then
  for d in /usr/lib/jvm/java-17-openjdk-* /usr/lib/jvm/java-*-openjdk-*; do
    if [ -e "$d/include/jni.h" ]; then
      JAVA_HOME=$d
      break
    fi
  done
  export JAVA_HOME
fi
export PATH="$JAVA_HOME/bin:$PATH"

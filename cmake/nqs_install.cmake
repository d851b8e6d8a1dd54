# What `cmake --install` puts under the prefix (GNU layout): the library and
# nativeqscanner.h; on the desk also the host log library, the simulated
# devices and engine (for an app's own desk tests), scanctl, the jars; and the
# package files: a CMake package (find_package(nativeqscanner 2.0) finds any
# 2.x) and nativeqscanner.pc for pkg-config; CHANGELOG.md with the docs. docs/install.md shows the layout.
#
# The install takes what the build made. A part that was not built
# (tools/demo.sh builds only what the demo needs) is left out with a line that
# names the target that builds it, and the installed package then offers only
# what is there. Only a build without the library itself stops the install,
# before anything is copied.
include(CMakePackageConfigHelpers)
set(NQS_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/nativeqscanner)
set(NQS_PKGCONFIG_DIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

# ---- what this build made, checked before anything is copied ---------------------
set(NQS_CHECK_REQUIRED "\"$<TARGET_FILE:nativeqscanner>\"")
# parts: "target|file|file..."
set(NQS_CHECK_PARTS "")
if(NOT ANDROID)
  string(APPEND NQS_CHECK_REQUIRED " \"$<TARGET_FILE:log>\"")
endif()
foreach(t devsim scanengine scanctl scanctl-frame)
  if(TARGET ${t})
    string(APPEND NQS_CHECK_PARTS " \"${t}|$<TARGET_FILE:${t}>\"")
  endif()
endforeach()
foreach(jar scannative_jar:NQS_JAR scannative_docs:NQS_JAVADOC_JAR scannative_docs:NQS_SOURCES_JAR scansim_jar:SCANSIM_JAR)
  string(REPLACE ":" ";" jar ${jar})
  list(GET jar 0 t)
  list(GET jar 1 file)
  if(TARGET ${t})
    string(APPEND NQS_CHECK_PARTS " \"${t}|${${file}}\"")
  endif()
endforeach()
configure_file(${CMAKE_CURRENT_LIST_DIR}/install-check.cmake.in ${PROJECT_BINARY_DIR}/install-check.cmake.gen @ONLY)
file(GENERATE OUTPUT ${PROJECT_BINARY_DIR}/install-check.cmake INPUT ${PROJECT_BINARY_DIR}/install-check.cmake.gen)
install(SCRIPT ${PROJECT_BINARY_DIR}/install-check.cmake)

# ---- the library (and on the desk its log library) ---------------------------------
install(FILES include/nativeqscanner.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
set(NQS_INSTALL_LIBS nativeqscanner)
if(NOT ANDROID)
  list(APPEND NQS_INSTALL_LIBS log)
endif()
install(TARGETS ${NQS_INSTALL_LIBS} EXPORT nativeqscanner-targets LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(EXPORT nativeqscanner-targets NAMESPACE nativeqscanner:: DESTINATION ${NQS_CMAKE_DIR})

# ---- the simulated devices and engine: one export set each -------------------------
# Exported as nativeqscanner::devsim_so and ::scanengine_so; the package's
# config wraps them as nativeqscanner::devsim and ::scanengine, linked with
# --no-as-needed: a desk test calls no devsim function, yet needs it loaded.
foreach(t devsim scanengine)
  if(TARGET ${t})
    set_target_properties(${t} PROPERTIES EXPORT_NAME ${t}_so)
    install(TARGETS ${t} EXPORT nativeqscanner-${t}-targets LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} OPTIONAL)
    install(EXPORT nativeqscanner-${t}-targets NAMESPACE nativeqscanner:: DESTINATION ${NQS_CMAKE_DIR})
    list(APPEND NQS_INSTALL_LIBS ${t})
  endif()
endforeach()
if(TARGET devsim)
  install(FILES sim/devsim.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/nativeqscanner-sim)
endif()
if(TARGET scanengine)
  install(FILES sim/engine/scansim.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/nativeqscanner-sim)
endif()
if(NOT ANDROID)
  # installed side by side: each finds the others (liblog, libdevsim) next to it
  set_target_properties(${NQS_INSTALL_LIBS} PROPERTIES INSTALL_RPATH "$ORIGIN")
endif()

# ---- scanctl -------------------------------------------------------------------------
if(TARGET scanctl)
  # `scanctl frame` runs scanctl-frame from scanctl's own folder
  set(NQS_INSTALL_TOOLS scanctl)
  if(TARGET scanctl-frame)
    list(APPEND NQS_INSTALL_TOOLS scanctl-frame)
  endif()
  set_target_properties(${NQS_INSTALL_TOOLS} PROPERTIES INSTALL_RPATH "$ORIGIN/../${CMAKE_INSTALL_LIBDIR}")
  install(TARGETS ${NQS_INSTALL_TOOLS} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} OPTIONAL)
endif()

# ---- the docs ------------------------------------------------------------------------
# what changed from one version to the next
install(FILES CHANGELOG.md DESTINATION ${CMAKE_INSTALL_DOCDIR})

# ---- the jars ------------------------------------------------------------------------
if(TARGET scannative_jar)
  # every jar the Java side built (scannative.jar, scandemo.jar next to it)
  install(DIRECTORY ${PROJECT_BINARY_DIR}/java/ DESTINATION ${CMAKE_INSTALL_DATADIR}/java
    FILES_MATCHING PATTERN "*.jar" PATTERN "classes" EXCLUDE PATTERN "CMakeFiles" EXCLUDE)
endif()
if(TARGET scansim_jar)
  # the simulator's controls for a JVM
  install(FILES ${SCANSIM_JAR} DESTINATION ${CMAKE_INSTALL_DATADIR}/java OPTIONAL)
endif()

# ---- the package files ------------------------------------------------------------------
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/nativeqscanner-config.cmake.in
  ${PROJECT_BINARY_DIR}/nativeqscanner-config.cmake
  INSTALL_DESTINATION ${NQS_CMAKE_DIR}
  PATH_VARS CMAKE_INSTALL_LIBDIR CMAKE_INSTALL_DATADIR)
# any 2.x satisfies a request for 2.0; 3.0 would be another package
write_basic_package_version_file(${PROJECT_BINARY_DIR}/nativeqscanner-config-version.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/nativeqscanner-config.cmake ${PROJECT_BINARY_DIR}/nativeqscanner-config-version.cmake
  DESTINATION ${NQS_CMAKE_DIR})

# nativeqscanner.pc names its prefix relative to its own folder, so that it
# holds for whatever `cmake --install --prefix` says.
if(IS_ABSOLUTE "${NQS_PKGCONFIG_DIR}")
  set(NQS_PC_PREFIX "${CMAKE_INSTALL_PREFIX}")
else()
  file(RELATIVE_PATH up "/nqs/${NQS_PKGCONFIG_DIR}" "/nqs")
  string(REGEX REPLACE "/$" "" up "${up}")
  set(NQS_PC_PREFIX "\${pcfiledir}/${up}")
endif()
foreach(d LIBDIR INCLUDEDIR)
  if(IS_ABSOLUTE "${CMAKE_INSTALL_${d}}")
    set(NQS_PC_${d} "${CMAKE_INSTALL_${d}}")
  else()
    set(NQS_PC_${d} "\${prefix}/${CMAKE_INSTALL_${d}}")
  endif()
endforeach()
configure_file(${CMAKE_CURRENT_LIST_DIR}/nativeqscanner.pc.in ${PROJECT_BINARY_DIR}/nativeqscanner.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/nativeqscanner.pc DESTINATION ${NQS_PKGCONFIG_DIR})
# nativeqscanner-sim.pc: the simulated devices and engine for a desk test
# built without CMake, installed with them
if(TARGET devsim AND TARGET scanengine)
  configure_file(${CMAKE_CURRENT_LIST_DIR}/nativeqscanner-sim.pc.in ${PROJECT_BINARY_DIR}/nativeqscanner-sim.pc @ONLY)
  install(CODE "if(EXISTS \"$<TARGET_FILE:devsim>\" AND EXISTS \"$<TARGET_FILE:scanengine>\")
  file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${NQS_PKGCONFIG_DIR}\" TYPE FILE
    FILES \"${PROJECT_BINARY_DIR}/nativeqscanner-sim.pc\")
endif()")
endif()

// The texts the library writes, as the tests expect them: the log lines
// (as the rig records them, "\n" written out as the two characters "\\n")
// and the step texts the plain writes print. Written down here once, apart
// from the library's own table of them, so that a text changed there shows
// up as a failing test: the log tables (log_table.h) and the fault matrix
// both take their texts from this file.
#pragma once

#include <string>

namespace texts {

// A log line as rig::log_lines() gives it, by priority.
inline std::string E(const std::string &text) { return "E/tesma_scan: " + text; }
inline std::string I(const std::string &text) { return "I/tesma_scan: " + text; }
inline std::string D(const std::string &text) { return "D/tesma_scan: " + text; }

// ---- the load hook (tag "Scan") ----------------------------------------------
inline const std::string kLoadEntered = "I/Scan: JNI_OnLoad";
inline const std::string kLoadGetEnvFailed = "E/Scan: ERROR: GetEnv failed";
inline const std::string kLoadClassMissing =
    "E/Scan: Native registration unable to find class 'android/decode/ScanNative'";
inline const std::string kLoadClassFound = "I/Scan: find class sucess";
inline const std::string kLoadRegisterFailed = "E/Scan: RegisterNatives failed for 'android/decode/ScanNative'";
inline const std::string kLoadFailed = "E/Scan: ERROR: registerNatives failed";

// ---- the data port channel ---------------------------------------------------
inline const std::string kOpenFdEntered = "------------------tesma_scan_open_fd------------";
inline const std::string kReadPrefix = "-----------tesma_scan_read-----------"; // + "-fd:%d", "-retval:%d", "error", ...

// ---- the command port --------------------------------------------------------
inline const std::string kOpenUartError = "open uart error "; // + errno
inline const std::string kWriteUartError = "write uart error "; // + errno
inline const std::string kCfgWritten = "---ret--11-------------";

// ---- the control lines -------------------------------------------------------
inline const std::string kPowerOn = "-------------------tesma_scan_powerOn------------";
inline const std::string kPowerOff = "-------------------tesma_scan_powerOff------------";
inline const std::string kWakeEntered = "++tesma_scan_wake: enter.\\n";
inline const std::string kWakeResult = "++tesma_scan_wake: enter.ret="; // + result "\\n"
inline const std::string kUnwakeEntered = "++tesma_scan_unwake: enter.\\n";

// ---- SSI ---------------------------------------------------------------------
inline const std::string kAckEntered = "----------------==---doack------------";
inline const std::string kNakEntered = "----------------==---donack------------";
inline const std::string kAckCtsLow = "cts poll:"; // + poll "\\n"
inline const std::string kUnlockEntered = "-------------------unlock------------";
inline const std::string kUnlockWriteFailed = "-------------------unlock tesma_scan_cfg--------error-";
inline const std::string kUnlockReleaseFailed = "-------------------unlock tesma_scan_unwake--------error-";
inline const std::string kLockEntered = "-------------------lock------------";
inline const std::string kLockWriteFailed = "-------------------lock tesma_scan_cfg--------error-";
inline const std::string kDefaultSetEntered = "----------------==---dodefaultset------------";
inline const std::string kGetPropertiesEntered = "----------------==---getProperties enter--";
inline const std::string kGetPropertiesRefused = "getProperties params error-";
inline const std::string kGetPropertiesWriteFailed = "----------------==---getProperties tesma_scan_cfg--------error-";
inline const std::string kGetPropertiesReleaseFailed =
    "----------------==---getProperties tesma_scan_unwake--------error-";
inline const std::string kGetPropertiesDone = "----------------==---getProperties end--";
inline const std::string kSetPropertiesEntered = "----------------==---setProperties------------";
inline const std::string kSetPropertiesRefused = "----------------==---setProperties params error------";
inline const std::string kSetPropertiesByte = "doSetParams szBuf[] = "; // + byte in hex
inline const std::string kSetPropertiesWriteFailed = "----------------==---setProperties tesma_scan_cfg--------error-";
inline const std::string kSetPropertiesReleaseFailed =
    "----------------==---setProperties tesma_scan_unwake--------error-";
inline const std::string kSetPropertiesDone = "----------------==---setProperties end---------";
inline const std::string kTriggerModeWriteFailed = "----------------==---setTriggerMode tesma_scan_cfg--------error-";
inline const std::string kTriggerModeReleaseFailed =
    "----------------==---setTriggerMode tesma_scan_unwake--------error-";

// ---- the engines that take ASCII commands ------------------------------------
inline const std::string kMenuDefaultsDone = "dohonywareset ==========default=";
inline const std::string kMenuSettingCount = "setHWProperties ret = "; // + count
inline const std::string kDm30DefaultsStart = "resetDM30Scanner start";
inline const std::string kDm30DefaultsEnd = "resetDM30Scanner end";
inline const std::string kDm30SettingCount = "setDM30Properties ret = "; // + count
inline const std::string kTriggerArguments = "triggerCmd action = "; // + action " action = " type
inline const std::string kTriggerCount = "triggerCmd ret = ";      // + count
inline const std::string kEscDefaultsEntered = "-----------doopticonset------------";
inline const std::string kEscOptionsSize = "----------------==---setOptionParams--------size-="; // + len
inline const std::string kZdwAckStart = "----------------==---doack_zdw  start------------";
inline const std::string kZdwAckEnd = "----------------==---doack_zdw  end------------";
inline const std::string kZdwVersionStart = "----------------==---dogetzdwversion start------------";
inline const std::string kZdwVersionEnd = "----------------==---dogetzdwversion end------------";
inline const std::string kMinjieDefaultsEntered = "[dominjiedefaultset......";

// ---- printed on standard output: the step texts of the default sequences -----
// Each is printed with errno and a newline.
inline const std::string kMenuTimeoutWriteError = "write tiemout error ";
inline const std::string kDm30PrefixWriteError = "write prefix error ";
inline const std::string kDm30SuffixWriteError = "write suffix error ";
inline const std::string kDm30TimeoutWriteError = "write timeout error ";
inline const std::string kDm30ChinaPostalWriteError = "write chinaPostal error ";
inline const std::string kDm30MaxicodeWriteError = "write maxicode error ";
inline const std::string kDm30TelepenWriteError = "write telepen error ";

} // namespace texts

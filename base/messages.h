// Every text the library writes: to the Android log (tag "tesma_scan", the
// load hook "Scan"), to standard output and to standard error. Technicians
// search logcat for these lines and older field tools parse them, so they
// stay word for word as the terminals have always shown them, misspellings
// and stray "\n" included. Named by what they report; the code names the one
// it writes, and the priority it is logged at stays with the call.
#pragma once

namespace nqs::msg {

// ---- the load hook (tag "Scan") ----------------------------------------------
inline constexpr char kLoadEntered[] = "JNI_OnLoad";                                  // I
inline constexpr char kLoadGetEnvFailed[] = "ERROR: GetEnv failed";                   // E
inline constexpr char kLoadClassMissing[] = "Native registration unable to find class '%s'"; // E
inline constexpr char kLoadClassFound[] = "find class sucess";                        // I
inline constexpr char kLoadRegisterFailed[] = "RegisterNatives failed for '%s'";      // E
inline constexpr char kLoadFailed[] = "ERROR: registerNatives failed";                // E

// ---- the data port channel ---------------------------------------------------
inline constexpr char kOpenFdEntered[] = "------------------tesma_scan_open_fd------------"; // E
inline constexpr char kBadBaudrate[] = "Invalid baudrate";                            // E
inline constexpr char kCannotOpenPort[] = "Cannot open port";                         // E
inline constexpr char kPortOpened[] = "open(%s) fd = %d";                             // D
inline constexpr char kConfiguringPort[] = "Configuring serial port";                 // D
inline constexpr char kGetAttrFailed[] = "tcgetattr() failed";                        // E
inline constexpr char kCflagOld[] = "c_cflag old = 0x%X";                             // E
inline constexpr char kCflagNew[] = "c_cflag new = 0x%X";                             // E
inline constexpr char kSetAttrFailed[] = "tcsetattr() failed";                        // E
inline constexpr char kReadWaiting[] = "-----------tesma_scan_read------------fd:%d"; // I
inline constexpr char kReadWaitEnded[] = "-----------tesma_scan_read------------retval:%d"; // I
inline constexpr char kReadExceptional[] = "-----------tesma_scan_read-----------error"; // I
inline constexpr char kReadClosing[] = "-----------tesma_scan_read-----------control 1"; // I
inline constexpr char kReadCount[] = "-----------tesma_scan_read-----------read-ret:%d"; // I

// ---- the modem-line dumps (standard error; doack logs the second as well) ----
inline constexpr char kModemLinesRead[] = "Flags are %x.\n";
inline constexpr char kModemLinesSet[] = "Setting %x.\n";

// ---- the command port --------------------------------------------------------
// Logged by the handshaked write; printed to standard output by the plain
// writes and the acknowledgements.
inline constexpr char kOpenUartError[] = "open uart error %d\n";
inline constexpr char kWriteUartError[] = "write uart error %d\n";
inline constexpr char kCfgLinesReadBack[] = "flags %x.\n";                             // E
inline constexpr char kCfgWritten[] = "---ret--11-------------";                      // E

// ---- the control lines -------------------------------------------------------
inline constexpr char kPowerOn[] = "-------------------tesma_scan_powerOn------------";   // E
inline constexpr char kPowerOff[] = "-------------------tesma_scan_powerOff------------"; // E
inline constexpr char kLineEntered[] = "++%s: enter.\n";                              // E, with the operation's name
inline constexpr char kLineResult[] = "++%s: enter.ret=%d\n";                         // E
inline constexpr char kWakeName[] = "tesma_scan_wake";
inline constexpr char kUnwakeName[] = "tesma_scan_unwake";

// ---- SSI: the checksum and the acknowledgements ------------------------------
inline constexpr char kChecksum[] = "checksum[] %x %x\n";                             // E (unlock, lock, defaults) or D
inline constexpr char kChecksumDecimalLow[] = "checksum[] %x %d\n";                   // D, setProperties' second account
inline constexpr char kAckEntered[] = "----------------==---doack------------";       // E
inline constexpr char kNakEntered[] = "----------------==---donack------------";      // E
inline constexpr char kAckCtsLow[] = "cts poll:%d\n";                                 // E
inline constexpr char kAckWritten[] = "w ret =%x.\n";                                 // E
inline constexpr char kAckDrained[] = "tcdrain ret =%x.\n";                           // E
inline constexpr char kAckLinesReadBack[] = "after Setting %x.\n";                    // E

// ---- SSI engine commands -----------------------------------------------------
inline constexpr char kUnlockEntered[] = "-------------------unlock------------";                    // E
inline constexpr char kUnlockWriteFailed[] = "-------------------unlock tesma_scan_cfg--------error-"; // E
inline constexpr char kUnlockReleaseFailed[] = "-------------------unlock tesma_scan_unwake--------error-"; // E
inline constexpr char kLockEntered[] = "-------------------lock------------";                        // E
inline constexpr char kLockWriteFailed[] = "-------------------lock tesma_scan_cfg--------error-";     // E
inline constexpr char kDefaultSetEntered[] = "----------------==---dodefaultset------------";          // E
inline constexpr char kGetPropertiesEntered[] = "----------------==---getProperties enter--";           // I
inline constexpr char kGetPropertiesRefused[] = "getProperties params error-";                          // E
inline constexpr char kGetPropertiesWriteFailed[] = "----------------==---getProperties tesma_scan_cfg--------error-"; // E
inline constexpr char kGetPropertiesReleaseFailed[] =
    "----------------==---getProperties tesma_scan_unwake--------error-"; // E
inline constexpr char kGetPropertiesDone[] = "----------------==---getProperties end--";                // I
inline constexpr char kSetPropertiesEntered[] = "----------------==---setProperties------------";      // E
inline constexpr char kSetPropertiesRefused[] = "----------------==---setProperties params error------"; // E
inline constexpr char kSetPropertiesByte[] = "doSetParams szBuf[] = %x";                               // D, per frame byte
inline constexpr char kSetPropertiesWriteFailed[] = "----------------==---setProperties tesma_scan_cfg--------error-"; // E
inline constexpr char kSetPropertiesReleaseFailed[] =
    "----------------==---setProperties tesma_scan_unwake--------error-"; // E
inline constexpr char kSetPropertiesDone[] = "----------------==---setProperties end---------";        // I
inline constexpr char kTriggerModeWriteFailed[] = "----------------==---setTriggerMode tesma_scan_cfg--------error-"; // E
inline constexpr char kTriggerModeReleaseFailed[] =
    "----------------==---setTriggerMode tesma_scan_unwake--------error-"; // E

// ---- menu-command engine -----------------------------------------------------
inline constexpr char kMenuDefaultsDone[] = "dohonywareset ==========default=";   // E
inline constexpr char kMenuTimeoutWriteError[] = "write tiemout error %d\n";      // printed
inline constexpr char kMenuSettingCount[] = "setHWProperties ret = %d";           // E

// ---- DM30 engine -------------------------------------------------------------
inline constexpr char kDm30DefaultsStart[] = "resetDM30Scanner start";            // E
inline constexpr char kDm30DefaultsEnd[] = "resetDM30Scanner end";                // E
inline constexpr char kDm30PrefixWriteError[] = "write prefix error %d\n";        // printed
inline constexpr char kDm30SuffixWriteError[] = "write suffix error %d\n";        // printed
inline constexpr char kDm30TimeoutWriteError[] = "write timeout error %d\n";      // printed
inline constexpr char kDm30ChinaPostalWriteError[] = "write chinaPostal error %d\n"; // printed
inline constexpr char kDm30MaxicodeWriteError[] = "write maxicode error %d\n";    // printed
inline constexpr char kDm30TelepenWriteError[] = "write telepen error %d\n";      // printed
inline constexpr char kDm30SettingCount[] = "setDM30Properties ret = %d";         // E

// ---- software trigger --------------------------------------------------------
// Both arguments are labelled "action": the action, then the engine type.
inline constexpr char kTriggerArguments[] = "triggerCmd action = %d action = %d"; // E
inline constexpr char kTriggerCount[] = "triggerCmd ret = %d";                    // E

// ---- ESC-command engine ------------------------------------------------------
inline constexpr char kEscDefaultsEntered[] = "-----------doopticonset------------";              // I
inline constexpr char kEscOptionsSize[] = "----------------==---setOptionParams--------size-=%d"; // D

// ---- zdw and minjie engines --------------------------------------------------
inline constexpr char kZdwAckStart[] = "----------------==---doack_zdw  start------------";           // I
inline constexpr char kZdwAckEnd[] = "----------------==---doack_zdw  end------------";               // I
inline constexpr char kZdwVersionStart[] = "----------------==---dogetzdwversion start------------";  // I
inline constexpr char kZdwVersionEnd[] = "----------------==---dogetzdwversion end------------";      // I
inline constexpr char kMinjieDefaultsEntered[] = "[dominjiedefaultset......";                       // E

} // namespace nqs::msg

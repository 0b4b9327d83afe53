#pragma once
// The remote description file (.lsr): how to reach a database on a
// database server. An ini file with one section "RemoteDB":
//
//   key              | meaning                              | missing
//   -----------------+--------------------------------------+-----------
//   RemoteIP         | server address                       | ""
//   RemoteHost       | server host name (read, never written)| ""
//   RemotePort       | server port, decimal                 | "12001" (also
//                    |                                      | when empty)
//   RemoteService    | service name (read, never written)   | ""
//   RemoteUser       | user name                            | ""
//   RemotePassword   | password scrambled with myEncrypt    | ""
//   RemoteDatabase   | database name on the server          | ""
//   RemoteType       | "Internet" or "LAN"                  | "" = keep the
//                    |                                      | session's type
//
// The file is read and written byte for byte, never transcoded, so that a
// scrambled password (bytes 0x80 and above) reads back as it was stored.
// Files are written with mode 0600. The password is never put into an
// error text.
//
// An empty "RemotePort" reads as 12001 like a missing one: the dialog that
// writes these files saves an empty port when the file it opened had none,
// and that must not turn a working description into one without a port.

#include <string>
#include <vector>

namespace lumora::core {

inline constexpr const char* kRemoteSection = "RemoteDB";
inline constexpr const char* kDefaultRemotePort = "12001";

struct RemoteDescription {
  std::string RemoteIP;
  std::string RemoteHost;
  std::string RemotePort = kDefaultRemotePort;
  std::string RemoteService;
  std::string RemoteUser;
  std::string Password;  // unscrambled
  std::string RemoteDatabase;
  std::string RemoteType;  // "" keeps the session's type
};

// The description held in the bytes of a .lsr file.
RemoteDescription ParseRemoteDescription(const std::string& bytes);
// Reads a .lsr file; raises sys::ESysFileError when it cannot be read.
RemoteDescription ReadRemoteDescription(const std::string& path);

// The lines of a file, split at CR LF, LF or CR, without transcoding (a
// UTF-8 byte-order mark skipped). A missing file gives no lines; raises
// sys::ESysFileError when it exists but cannot be read.
std::vector<std::string> LoadRawLines(const std::string& path);
// Writes the lines with CR LF, byte for byte, replacing the file in one
// step; the file has mode 0600 afterwards, also when it existed with a
// wider one. Raises sys::ESysFileError.
void SaveRawLinesPrivate(const std::string& path, const std::vector<std::string>& lines);

}  // namespace lumora::core

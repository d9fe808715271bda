// The status codes a phrase-server connection reports about its file. The
// connection's thread raises them; the file's status thread hands them one
// by one to the user-interface thread, where `TCustomQymFile::HandleStatus`
// takes them. WParam and LParam travel with each code as listed.
#pragma once

namespace qym {

enum TServerStatus : int {
  ssConnected = 1224,           // the greeting arrived
  ssDisconnected = 1225,        // a connection or an attempt ended
  ssCommunicationError = 1226,  // the connection failed while polling
  ssFileState = 1227,           // "FILESTAT": WParam read-only, LParam locked by another user
  ssFileStateError = 1228,      // "FILESTAT" answered 211
  ssCanWrite = 1229,            // "CANWRITE": WParam may write
  ssCanConfig = 1230,           // "CANCONFIG": WParam may configure
  ssDownloadStart = 1231,       // a file from the server is handed over
  ssDownloadEnd = 1232,         // the file has been handed over
  ssRegistered = 1235,          // "REGISTER": WParam accepted, LParam no cache
  ssUnexpectedReply = 1236,     // an unexpected reply, or the connection could not be made
  ssServerTooOld = 1237,        // the server's version is below 1.1.17, or "REGISTER" answered 236
  ssWaitFailed = 1238,          // waiting for commands failed
  ssNotRegistered = 1239,       // "VERSION" answered 237
  ssLicenceExpired = 1240,      // "VERSION" answered 239
  ssVersionAccepted = 1241,     // "VERSION" accepted: WParam 1 for 238 (a notice), 0 for 200
  ssUploaded = 1242,            // an upload finished: the server answered after its stream
  ssWriteGranted = 1243,        // "TRYFILEMOD" granted
  ssWriteRefused = 1244,        // "TRYFILEMOD" refused
  ssPasswordRefused = 1246,     // "PASS" refused
  ssPasswordMissing = 1247,     // the user gave no password
  ssRegisterRefused = 1248,     // "REGISTER" answered 243
  ssDoStats = 1249,             // "GETDOSTATS": WParam the server wants statistics
  ssUploadRefused = 1250,       // "UPDATEFILE" refused: WParam the reply code
};

}  // namespace qym

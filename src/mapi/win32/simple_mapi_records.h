// The published Simple MAPI records, in their Unicode and 8-bit forms, and
// the signature of `MAPISendMail` (`MAPISendMailW`): what a caller of the
// system's Simple MAPI and a provider of it share.
#pragma once

#include <windows.h>

namespace qym::mapi {

template <class Char>
struct TRecipDesc {
  ULONG ulReserved;
  ULONG ulRecipClass;
  Char* lpszName;
  Char* lpszAddress;
  ULONG ulEIDSize;
  void* lpEntryID;
};
template <class Char>
struct TFileDesc {
  ULONG ulReserved;
  ULONG flFlags;
  ULONG nPosition;
  Char* lpszPathName;
  Char* lpszFileName;
  void* lpFileType;
};
template <class Char>
struct TMessage {
  ULONG ulReserved;
  Char* lpszSubject;
  Char* lpszNoteText;
  Char* lpszMessageType;
  Char* lpszDateReceived;
  Char* lpszConversationID;
  ULONG flFlags;
  TRecipDesc<Char>* lpOriginator;
  ULONG nRecipCount;
  TRecipDesc<Char>* lpRecips;
  ULONG nFileCount;
  TFileDesc<Char>* lpFiles;
};
template <class Char>
using TSendMail = ULONG(WINAPI*)(ULONG_PTR session, ULONG_PTR uiParam, TMessage<Char>* message, ULONG flags,
                                 ULONG reserved);

}  // namespace qym::mapi

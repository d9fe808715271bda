// The test document server (qym_document_server.dll, document_server.cpp)
// registered while an object lives, in the Wine prefix of the test run
// only: its class under the program identifier of a word-processor
// document ("Word.Document.12"), and ".doc" and ".docx" as files of that
// class. The keys it made go again afterwards, and a value it changed
// comes back.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace qym::test {

class TRegisteredDocumentServer {
 public:
  // `progId` names the class; a test may register it under another
  // program's identifier.
  explicit TRegisteredDocumentServer(const std::wstring& progId = L"Word.Document.12");
  ~TRegisteredDocumentServer();
  TRegisteredDocumentServer(const TRegisteredDocumentServer&) = delete;
  TRegisteredDocumentServer& operator=(const TRegisteredDocumentServer&) = delete;

  bool Registered() const { return registered_; }
  const std::string& Describe() const { return describe_; }

 private:
  struct TKept {
    std::wstring key;
    bool existed = false;
    std::wstring value;  // its default value when it existed
  };
  std::vector<TKept> kept_;
  bool registered_ = false;
  std::string describe_;
};

// The files the server was asked to read (UTF-8 lines), since the last
// `ForgetDocumentServerLoads`.
std::string DocumentServerLoads();
void ForgetDocumentServerLoads();

// The class of the test documents.
extern const CLSID kTestDocumentClass;
// A document the server reads, holding `text`.
std::string TestDocumentBytes(const std::string& text);
// The document an object's storage holds (the server's "Contents"), and
// the storage's class in `clsid`; empty when the bytes are no storage or
// hold none.
std::string DocumentInStorage(const std::string& storageBytes, CLSID& clsid);

}  // namespace qym::test

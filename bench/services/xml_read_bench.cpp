// The phrase-file tag reader against pugixml over the same 50 MB phrase
// document, made once with the element writer. Ours reads it in one pass,
// handing every element and text to callbacks that count them; pugixml,
// which has no such interface, parses the bytes in place into its tree,
// which is the form its users read. The comparison says how fast each gets
// through the same bytes to something a program can use. Setup (pugixml's
// fresh copy of the bytes) and teardown (its tree) are not timed; ours has
// neither.
#include <benchmark/benchmark.h>

#include <pugixml.hpp>

#include <memory>
#include <string>

#include "services/xml_reader.h"
#include "services/xml_writer.h"
#include "warm_heap.h"

namespace qym {
namespace {

// Folders of phrases as the phrase file writes them: one element per line,
// free texts in Base64, numbers raw.
const std::string& PhraseDocument() {
  static const std::string doc = [] {
    constexpr size_t kTarget = 50u * 1024 * 1024;
    std::string d = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n";
    d += WriteXMLTag("phrases", u"", true, false, true, false);
    d += WriteXMLTag("min_ver", u"7.0.6", true, true, false, false);
    for (int folder = 0; d.size() < kTarget; ++folder) {
      d += "<folder>";
      d += WriteXMLTag("description", u"Folder " + Widen(std::to_string(folder)), true, true, true, false);
      d += WriteXMLTag("author", u"Quillorymatic user", true, true, true, false);
      for (int i = 0; i < 40; ++i) {
        const std::u16string n = Widen(std::to_string(folder * 40 + i));
        d += "<phrase>";
        d += WriteXMLTag("description", u"Greeting number " + n, true, true, true, false);
        d += WriteXMLTag("autotext", u"gr" + n, true, true, true, false);
        d += WriteXMLTag("text",
                         u"Dear customer,\r\nthank you for your message number " + n +
                             u". We will answer it within two working days.\r\nKind regards",
                         true, true, true, false);
        d += WriteXMLTag("hotkey", Widen(std::to_string(i * 7)), true, true, false, false);
        d += WriteXMLTag("casesens", u"True", true, true, false, false);
        d += WriteXMLTag("phrase", u"", false, true, false, false);
      }
      d += WriteXMLTag("folder", u"", false, true, false, false);
    }
    d += WriteXMLTag("phrases", u"", false, true, false, false);
    return d;
  }();
  return doc;
}

void XmlReadOurs(benchmark::State& state) {
  const std::string& doc = PhraseDocument();
  ParseXMLDocument(doc, nullptr, nullptr);  // untimed, as for the peer
  for (auto _ : state) {
    size_t elements = 0, textBytes = 0;
    ParseXMLDocument(
        doc, [&](TXMLTag&) { ++elements; },
        [&](std::string_view, std::string_view text) { textBytes += text.size(); });
    benchmark::DoNotOptimize(elements);
    benchmark::DoNotOptimize(textBytes);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(doc.size()));
}
BENCHMARK(XmlReadOurs)->Name("xml_read/ours")->Unit(benchmark::kMillisecond);

// pugixml parses in place; the fresh copy of the bytes it needs is made
// outside the timing.
void XmlReadPugixml(benchmark::State& state) {
  const std::string& doc = PhraseDocument();
  std::string copy = doc;
  {
    // One untimed run first, so the heap holds the document's pages.
    pugi::xml_document warm;
    warm.load_buffer_inplace(copy.data(), copy.size());
  }
  for (auto _ : state) {
    state.PauseTiming();
    copy = doc;
    state.ResumeTiming();
    auto xml = std::make_unique<pugi::xml_document>();
    const pugi::xml_parse_result result = xml->load_buffer_inplace(copy.data(), copy.size());
    if (!result) state.SkipWithError(result.description());
    benchmark::DoNotOptimize(xml->first_child());
    state.PauseTiming();
    xml.reset();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(doc.size()));
}
BENCHMARK(XmlReadPugixml)->Name("xml_read/pugixml")->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qym

// The gallery's page of the statistics window, with the figures of a known
// run: 14 phrases with 1,250 characters today, 2,310 phrases with 412,000
// characters in total, at 60 characters a minute and 10 an hour (so the
// pay-off line shows too), translated from the language library.
#include <windows.h>

#include "app/win32/stats_form.h"
#include "controls/unicode/message_forms.h"
#include "controls/unicode/uni_translate.h"
#include "gallery/gallery.h"
#include "services/translator.h"

namespace qym::test {
namespace {

class KnownRun final : public ISavingsSource {
 public:
  TSavingsCounters Counters() const override { return {14, 2310, 1250, 412000}; }
  TSavings Savings() const override { return ComputeSavings(Counters(), settings_); }
  TSavingsSettings& SavingsSettings() override { return settings_; }
  void UpdateSavings() override {}
  void ResetStatistics() override {}

 private:
  TSavingsSettings settings_;
};

class GalleryStatsForm final : public TStatsForm {
 public:
  GalleryStatsForm() {
    SetSource(&run_);
    Translate();
    Prepare(u"\u20AC");
  }

 private:
  KnownRun run_;
};

QYM_GALLERY_PAGE("statistics-window", [] {
  wchar_t path[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring folder = path;
  folder.erase(folder.find_last_of(L'\\') + 1);
  Translator().SetDllFileName(FromW(folder + L"raveduz.dll"));
  ApplyDialogLanguage();
  return std::unique_ptr<TUniForm>(std::make_unique<GalleryStatsForm>());
});

}  // namespace
}  // namespace qym::test

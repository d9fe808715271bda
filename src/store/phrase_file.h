// A phrase file as the items below it see it: a folder stored on its own,
// whose state decides whether they may be written (loading, clearing,
// read-only) and which they mark modified. Locations, loading, saving and
// the server protocol belong to the phrase files themselves, which derive
// from this class and answer `IsReadOnly`.
#pragma once

#include "store/folders.h"

namespace qym {

class IPhraseArchive;

class TCustomQymFile : public TCustomQymFolder {
 public:
  bool Modified() const { return modified_; }
  virtual void SetModified(bool value) { modified_ = value; }
  // The file is being read: every write check passes.
  bool Loading() const { return loading_; }
  // A save is running.
  bool Saving() const { return saving_; }
  // Every write of an item below the file is refused while this holds.
  virtual bool IsReadOnly() const = 0;
  // The archive open during a load or a save, or none.
  virtual IPhraseArchive* Archive() const { return nullptr; }

  // Empties the file: deletes every child whatever the permissions and
  // resets the file's own hotkey, autotext and trigger options.
  virtual void Clear();

  // A file's entry may change when the main file may be written.
  bool IsWritable() const override;
  void Log(const std::u16string& text, int code) const;

 protected:
  TCustomQymFile(TQymItemKind kind, TQymMainFile* mainFile, TCustomQymFolder* parent,
                 const std::u16string& description, const TSharedText& owner);

  std::u16string DefaultDescription() const override;
  // Runs at the end of `Clear`, while the file still counts as clearing;
  // the file resets its expiry date here.
  virtual void ClearFinished() {}
  void SetLoadingState(bool value) { loading_ = value; }
  void SetSavingState(bool value) { saving_ = value; }

 private:
  bool modified_ = false;
  bool loading_ = false;
  bool saving_ = false;
};

}  // namespace qym

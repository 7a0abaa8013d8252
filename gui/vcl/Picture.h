// A picture holder: one graphic of any registered class (bitmap, JPEG), loaded by file
// extension or clipboard format through the picture registry, told to OnChange.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gui/base/DIB.h"
#include "gui/base/Graphic.h"
#include "gui/vcl/Component.h"

namespace kw {

class TPicture : public TPersistent {
 public:
  TPicture();
  ~TPicture() override;

  TGraphic* Graphic() const { return fGraphic.get(); }
  // Takes the graphic over (null empties the picture).
  void SetGraphic(std::unique_ptr<TGraphic> graphic);
  // The picture as a bitmap: a bitmap picture itself, else the picture is replaced by an
  // empty bitmap.
  TDIB& Bitmap();
  int32_t Width() const { return fGraphic ? fGraphic->GetWidth() : 0; }
  int32_t Height() const { return fGraphic ? fGraphic->GetHeight() : 0; }
  bool Empty() const { return !fGraphic || fGraphic->GetEmpty(); }

  // By the registered class of the file's extension; raises EInvalidGraphic (the picture
  // is kept) for an unknown extension or bad data.
  void LoadFromFile(const std::string& fileName);
  void SaveToFile(const std::string& fileName);
  // False when no class is registered for the format or the data is bad (picture kept).
  bool LoadFromClipboardFormat(uint32_t format, const std::vector<uint8_t>& data);

  // Copies another picture or a bitmap or JPEG graphic.
  bool Assign(const TPersistent* source) override;
  void AssignGraphic(const TGraphic* graphic);
  TNotifyEvent OnChange;

 protected:
  void Changed();

 private:
  std::unique_ptr<TGraphic> fGraphic;
  void Hook();
};

}  // namespace kw

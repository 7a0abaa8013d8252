/*
 * Holds one graphic, which it owns, and passes that graphic's change events on as its own.
 * Loading, assigning and Bitmap replace the graphic through SetGraphic, which moves the hook from
 * the old one to the new and then reports the change.
 */
#include "gui/vcl/Picture.h"

namespace kw {

TPicture::TPicture() = default;

TPicture::~TPicture() {
  OnChange = {};
  // The hook captures this picture, so it is cut before the members are destroyed.
  if (fGraphic) fGraphic->OnChange = nullptr;
}

void TPicture::Changed() {
  if (OnChange) OnChange(this);
}

void TPicture::Hook() {
  if (fGraphic) fGraphic->OnChange = [this](TGraphic&) { Changed(); };
}

void TPicture::SetGraphic(std::unique_ptr<TGraphic> graphic) {
  if (fGraphic) fGraphic->OnChange = nullptr;
  fGraphic = std::move(graphic);
  Hook();
  Changed();
}

TDIB& TPicture::Bitmap() {
  if (auto* dib = dynamic_cast<TDIB*>(fGraphic.get())) return *dib;
  auto dib = std::make_unique<TDIB>();
  TDIB& ref = *dib;
  SetGraphic(std::move(dib));
  // The reference stays valid after the move, because only ownership passed to fGraphic and the
  // bitmap stayed where it was.
  return ref;
}

// Loading finishes before SetGraphic runs, so an exception leaves the old graphic in place.
void TPicture::LoadFromFile(const std::string& fileName) { SetGraphic(LoadPictureFromFile(fileName)); }

void TPicture::SaveToFile(const std::string& fileName) {
  if (fGraphic) fGraphic->SaveToFile(fileName);
}

bool TPicture::LoadFromClipboardFormat(uint32_t format, const std::vector<uint8_t>& data) {
  try {
    std::unique_ptr<TGraphic> g = PictureFromClipboardFormat(format, data);
    if (!g) return false;
    SetGraphic(std::move(g));
    return true;
  } catch (const EInvalidGraphic&) {
    return false;
  }
}

void TPicture::AssignGraphic(const TGraphic* graphic) {
  if (!graphic) {
    SetGraphic(nullptr);
    return;
  }
  // The copy is complete before SetGraphic frees the old graphic, so a picture can be assigned
  // from itself.
  std::unique_ptr<TGraphic> copy;
  if (const auto* dib = dynamic_cast<const TDIB*>(graphic)) {
    copy = std::make_unique<TDIB>(*dib, true);
  } else if (dynamic_cast<const TJpegImage*>(graphic)) {
    auto jpeg = std::make_unique<TJpegImage>();
    jpeg->Assign(graphic);
    copy = std::move(jpeg);
  } else {
    // Another class: drawn into a bitmap.
    auto bitmap = std::make_unique<TDIB>(graphic->GetWidth(), graphic->GetHeight(), 32);
    graphic->DrawTo32(bitmap->GetPixels(), bitmap->GetWidth(), bitmap->GetHeight(), bitmap->Stride(), 0, 0);
    copy = std::move(bitmap);
  }
  SetGraphic(std::move(copy));
}

bool TPicture::Assign(const TPersistent* source) {
  if (!source) {
    SetGraphic(nullptr);
    return true;
  }
  if (const auto* picture = dynamic_cast<const TPicture*>(source)) {
    AssignGraphic(picture->fGraphic.get());
    return true;
  }
  return TPersistent::Assign(source);
}

}  // namespace kw

// Fuzz target of the VST 3 preset files: any bytes read as a chunk list; the component state
// and the controller's state found are read through their windows as a plugin would, to the
// window's end.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/Stream.h"
#include "engine/vst/VST3Preset.h"

namespace {

using namespace kw;

// Takes the state as the fake component does, without a plugin behind it.
class TReadingComponent final : public TVSTPresetComponentBase {
 public:
  tresult setState(IBStream* state) override {
    ReadRestOfStream(state, Data);
    return kVst3ResultOk;
  }
  tresult getState(IBStream*) override { return kVst3ResultFalse; }
  std::vector<uint8_t> Data;
};

// Takes both states as an edit controller would.
class TReadingController final : public IEditController {
 public:
  tresult queryInterface(const uint8_t*, void** obj) override {
    *obj = this;
    return kVst3ResultOk;
  }
  uint32_t addRef() override { return 1; }
  uint32_t release() override { return 1; }
  tresult initialize(FUnknown*) override { return kVst3ResultOk; }
  tresult terminate() override { return kVst3ResultOk; }
  tresult setComponentState(IBStream* state) override {
    ReadRestOfStream(state, Data);
    return kVst3ResultOk;
  }
  tresult setState(IBStream* state) override {
    ReadRestOfStream(state, Data);
    return kVst3ResultOk;
  }
  tresult getState(IBStream*) override { return kVst3ResultFalse; }
  std::vector<uint8_t> Data;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // An exact-size copy, so that the sanitizer sees any read past the file.
  uint8_t* image = static_cast<uint8_t*>(std::malloc(size ? size : 1));
  if (size) std::memcpy(image, data, size);
  TReadOnlyMemoryStream stream(image, static_cast<int64_t>(size));
  TVSTPresetFile file(&stream);
  if (file.ReadChunkList()) {
    TReadingComponent component;
    if (file.LoadComponentState(&component) && component.Data.size() > size) std::abort();
    TReadingController controller;
    if (file.LoadControllerState(&controller) && controller.Data.size() > size) std::abort();
  }
  std::free(image);
  return 0;
}

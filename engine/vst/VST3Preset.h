// Preset files of a plugin's VST 3 edition, loaded into its VST 2 edition: the 16-byte class
// ID, the four interfaces in their published slot orders, a byte stream over a window of an
// ordinary stream, the file's chunk list and a component that hands state to the plugin.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "core/Stream.h"

namespace kw {

class TVSTPlugin;

using tresult = int32_t;
constexpr tresult kVst3ResultOk = 0;
constexpr tresult kVst3ResultFalse = 1;
constexpr tresult kVst3NotImplemented = static_cast<tresult>(0x80004001u);
constexpr tresult kVst3NotInitialized = static_cast<tresult>(0x8000FFFFu);

class FUID {
 public:
  // True only for exactly 32 hexadecimal characters; a pair that is no number gives 0.
  bool FromString(const std::string& text);
  bool Equals(const uint8_t (&other)[16]) const;
  bool Equals(const FUID& other) const { return Equals(other.Data); }
  void CopyTo(uint8_t (&out)[16]) const;
  uint8_t Data[16] = {};
};

// The interfaces carry no virtual destructor: it would take a slot of the published order.
class FUnknown {
 public:
  virtual tresult queryInterface(const uint8_t* iid, void** obj) = 0;
  virtual uint32_t addRef() = 0;
  virtual uint32_t release() = 0;

 protected:
  ~FUnknown() = default;
};

class IPluginBase : public FUnknown {
 public:
  virtual tresult initialize(FUnknown* context) = 0;
  virtual tresult terminate() = 0;

 protected:
  ~IPluginBase() = default;
};

class IBStream : public FUnknown {
 public:
  virtual tresult read(void* buffer, int32_t count, int32_t* done) = 0;
  virtual tresult write(const void* buffer, int32_t count, int32_t* done) = 0;
  virtual tresult seek(int64_t pos, int32_t mode, int64_t* result) = 0;
  virtual tresult tell(int64_t* pos) = 0;

 protected:
  ~IBStream() = default;
};
extern const uint8_t kIBStreamIID[16];

class IComponent : public IPluginBase {
 public:
  virtual tresult getControllerClassId(uint8_t* classId) = 0;
  virtual tresult setIoMode(int32_t mode) = 0;
  virtual int32_t getBusCount(int32_t type, int32_t dir) = 0;
  virtual tresult getBusInfo(int32_t type, int32_t dir, int32_t index, void* bus) = 0;
  virtual tresult getRoutingInfo(void* in, void* out) = 0;
  virtual tresult activateBus(int32_t type, int32_t dir, int32_t index, uint8_t state) = 0;
  virtual tresult setActive(uint8_t state) = 0;
  virtual tresult setState(IBStream* state) = 0;
  virtual tresult getState(IBStream* state) = 0;

 protected:
  ~IComponent() = default;
};

// The edit controller of a VST 3 plugin. Only its first slots, those the preset reader calls,
// are declared; in the published order the parameter and view slots follow them.
class IEditController : public IPluginBase {
 public:
  virtual tresult setComponentState(IBStream* state) = 0;
  virtual tresult setState(IBStream* state) = 0;
  virtual tresult getState(IBStream* state) = 0;

 protected:
  ~IEditController() = default;
};

// A byte stream over a window (start, size) of an ordinary stream; it frees itself on its
// last release.
class TBStream final : public IBStream {
 public:
  TBStream(TStream* stream, bool readOnly, int64_t start, int64_t size)
      : Stream(stream), Start(start), Size(size), ReadOnly(readOnly) {}
  tresult queryInterface(const uint8_t* iid, void** obj) override;
  uint32_t addRef() override { return ++RefCount; }
  uint32_t release() override;
  tresult read(void* buffer, int32_t count, int32_t* done) override;
  tresult write(const void* buffer, int32_t count, int32_t* done) override;
  tresult seek(int64_t pos, int32_t mode, int64_t* result) override;
  tresult tell(int64_t* pos) override;

 private:
  ~TBStream() = default;
  std::atomic<uint32_t> RefCount{0};
  TStream* Stream;
  int64_t Start, Size, Position = 0;
  bool ReadOnly;
};

// Everything from the stream's position to its end.
bool ReadRestOfStream(IBStream* stream, std::vector<uint8_t>& out);

class TVSTPresetFile {
 public:
  enum TChunkId : int32_t { ciHeader, ciComponentState, ciControllerState, ciProgramData, ciMetaInfo, ciChunkList };
  struct TEntry {
    char Id[4] = {};
    int64_t Offset = 0, Size = 0;
  };
  static constexpr int32_t kMaxEntries = 128;

  explicit TVSTPresetFile(TStream* stream) : Stream(stream) {}
  bool ReadChunkList();
  // The index of the entry with the id of that kind, or -1.
  int32_t FindEntry(TChunkId id) const;
  bool HasEntry(TChunkId id) const { return FindEntry(id) >= 0; }
  const TEntry& GetEntries(int32_t index) const { return Entries[static_cast<size_t>(index)]; }
  int32_t EntryCount() const { return Count; }
  // The chunks given to the interface each belongs to: the component state ("Comp") to the
  // component and to the controller, the controller's own state ("Cont") to the controller.
  // False without the chunk, for a window past the end, or when the interface refused it.
  bool LoadComponentState(IComponent* component);
  bool LoadControllerComponentState(IEditController* controller);
  bool LoadControllerState(IEditController* controller);
  const FUID& ClassID() const { return ID; }

 private:
  template <typename TTake>
  bool LoadChunk(TChunkId id, TTake take);
  TStream* Stream;
  FUID ID;
  int32_t Count = 0;
  TEntry Entries[kMaxEntries];
};

// A component that answers everything but its state as a component without buses does.
class TVSTPresetComponentBase : public IComponent {
 public:
  explicit TVSTPresetComponentBase(const FUID& classID = FUID()) : ID(classID) {}
  tresult queryInterface(const uint8_t*, void** obj) override {
    *obj = this;
    return kVst3ResultOk;
  }
  uint32_t addRef() override { return 1; }
  uint32_t release() override { return 1; }  // its owner frees it
  tresult initialize(FUnknown*) override { return kVst3ResultOk; }
  tresult terminate() override { return kVst3ResultOk; }
  tresult getControllerClassId(uint8_t* classId) override;
  tresult setIoMode(int32_t) override { return kVst3ResultOk; }
  int32_t getBusCount(int32_t, int32_t) override { return 0; }
  tresult getBusInfo(int32_t, int32_t, int32_t, void*) override { return kVst3NotImplemented; }
  tresult getRoutingInfo(void*, void*) override { return kVst3NotImplemented; }
  tresult activateBus(int32_t, int32_t, int32_t, uint8_t) override { return kVst3ResultOk; }
  tresult setActive(uint8_t) override { return kVst3ResultOk; }

 protected:
  ~TVSTPresetComponentBase() = default;
  FUID ID;
};

// Hands the state a preset file gives to the VST 2 plugin as its bank chunk.
class TVSTPresetFakeComponent final : public TVSTPresetComponentBase {
 public:
  TVSTPresetFakeComponent(TVSTPlugin* plugin, const FUID& classID) : TVSTPresetComponentBase(classID), Plugin(plugin) {}
  tresult setState(IBStream* state) override;
  tresult getState(IBStream* state) override;

 private:
  TVSTPlugin* Plugin;
};

// True when the file reads, belongs to the class and the component took its state; with a
// controller, when that also took the component state and, when the file has one, its own.
bool LoadVST3PresetStream(TStream* stream, const FUID& classID, IEditController* controller, IComponent* component);
FUID GetVST3ClassID(TVSTPlugin& plugin);

}  // namespace kw

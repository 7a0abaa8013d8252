// The root of the component model: objects with an owner that frees them, a name, a tag,
// notification when a component they refer to goes away, and a loading state. Events are
// routines of an object, compared by routine and object (so a caller can ask "is this my
// handler?").
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kw {

class TObject {
 public:
  virtual ~TObject() = default;
};

// A routine of an object without parameters (the animation steps).
struct TObjectProc {
  void (*Code)(void* object) = nullptr;
  void* Data = nullptr;
  explicit operator bool() const { return Code != nullptr; }
  bool operator==(const TObjectProc&) const = default;
  void operator()() const { Code(Data); }
};

// A routine of an object that takes the sender (OnTimer, OnChange, ...).
struct TNotifyEvent {
  void (*Code)(void* object, TObject* sender) = nullptr;
  void* Data = nullptr;
  explicit operator bool() const { return Code != nullptr; }
  bool operator==(const TNotifyEvent&) const = default;
  void operator()(TObject* sender) const { Code(Data, sender); }
};

// Binds a member function: MakeProc<&TKnob::Step>(knob), MakeNotify<&TForm::TimerTick>(form).
template <auto Method, class T>
TObjectProc MakeProc(T* object) {
  return {[](void* d) { (static_cast<T*>(d)->*Method)(); }, object};
}
template <auto Method, class T>
TNotifyEvent MakeNotify(T* object) {
  return {[](void* d, TObject* sender) { (static_cast<T*>(d)->*Method)(sender); }, object};
}

enum class TOperation { opInsert, opRemove };

// Component state bits.
constexpr uint32_t csLoading = 0x1, csReading = 0x2, csDesigning = 0x10, csDestroying = 0x8;

class TComponent : public TObject {
 public:
  explicit TComponent(TComponent* owner);
  // Tells those that asked for it, frees the owned components and leaves the owner, which is
  // told. (The component's own overrides no longer run while it is being destroyed.)
  ~TComponent() override;
  TComponent(const TComponent&) = delete;
  TComponent& operator=(const TComponent&) = delete;

  TComponent* Owner() const { return fOwner; }
  int32_t ComponentCount() const { return int32_t(fComponents.size()); }
  TComponent* Components(int32_t index) const { return fComponents[size_t(index)]; }
  TComponent* FindComponent(const std::string& name) const;
  void InsertComponent(TComponent* component);
  void RemoveComponent(TComponent* component);

  const std::string& Name() const { return fName; }
  void SetName(const std::string& name) { fName = name; }
  intptr_t Tag = 0;
  uint32_t ComponentState() const { return fState; }
  bool IsLoading() const { return fState & csLoading; }
  bool IsDesigning() const { return fState & csDesigning; }
  void SetDesigning(bool on);

  // The other component is told (Notification with opRemove) when this one is freed.
  void FreeNotification(TComponent* other);
  void RemoveFreeNotification(TComponent* other);

  // Loading: properties are set while the state holds csLoading; Loaded ends it, for this
  // component and the ones it owns.
  void BeginLoading();
  void EndLoading();

 protected:
  virtual void Notification(TComponent* component, TOperation operation);
  virtual void Loaded();

 private:
  TComponent* fOwner = nullptr;
  std::vector<TComponent*> fComponents;
  std::vector<TComponent*> fFreeNotifies;
  std::string fName;
  uint32_t fState = 0;
};

}  // namespace kw

/*
 * Ties components into an ownership tree and tells them when others go away. An owner deletes what
 * it owns, while free notifications link components that merely refer to each other. Both routes
 * end in Notification with opRemove, where a component drops its references.
 */
#include "gui/vcl/Component.h"

#include <algorithm>

namespace kw {

TComponent::TComponent(TComponent* owner) {
  if (owner) owner->InsertComponent(this);
}

TComponent::~TComponent() {
  fState |= csDestroying;
  // Those that asked are told first, while this component is still whole.
  while (!fFreeNotifies.empty()) {
    // The link is cut on both sides before the call, so the other component keeps no entry for
    // this one.
    TComponent* other = fFreeNotifies.back();
    fFreeNotifies.pop_back();
    other->RemoveFreeNotification(this);
    other->Notification(this, TOperation::opRemove);
  }
  while (!fComponents.empty()) {
    TComponent* c = fComponents.back();
    // Taking the child out first clears its fOwner, so its destructor does not call back into this
    // list. The newest child goes first.
    RemoveComponent(c);
    delete c;
  }
  if (fOwner) fOwner->RemoveComponent(this);
}

// Searches direct children only; an empty name finds nothing.
TComponent* TComponent::FindComponent(const std::string& name) const {
  for (TComponent* c : fComponents)
    if (!name.empty() && c->fName == name) return c;
  return nullptr;
}

void TComponent::InsertComponent(TComponent* component) {
  if (!component || component->fOwner == this) return;
  if (component->fOwner) component->fOwner->RemoveComponent(component);
  fComponents.push_back(component);
  component->fOwner = this;
  Notification(component, TOperation::opInsert);
}

void TComponent::RemoveComponent(TComponent* component) {
  auto it = std::find(fComponents.begin(), fComponents.end(), component);
  if (it == fComponents.end()) return;
  Notification(component, TOperation::opRemove);
  fComponents.erase(it);
  component->fOwner = nullptr;
}

void TComponent::SetDesigning(bool on) {
  if (on) fState |= csDesigning;
  else fState &= ~csDesigning;
  for (TComponent* c : fComponents) c->SetDesigning(on);
}

// The link is recorded on both sides, once each, so whichever component dies first tells the
// other.
void TComponent::FreeNotification(TComponent* other) {
  if (!other || other == this) return;
  if (std::find(fFreeNotifies.begin(), fFreeNotifies.end(), other) == fFreeNotifies.end()) fFreeNotifies.push_back(other);
  if (std::find(other->fFreeNotifies.begin(), other->fFreeNotifies.end(), this) == other->fFreeNotifies.end())
    other->fFreeNotifies.push_back(this);
}

void TComponent::RemoveFreeNotification(TComponent* other) {
  fFreeNotifies.erase(std::remove(fFreeNotifies.begin(), fFreeNotifies.end(), other), fFreeNotifies.end());
  if (other)
    other->fFreeNotifies.erase(std::remove(other->fFreeNotifies.begin(), other->fFreeNotifies.end(), this),
                               other->fFreeNotifies.end());
}

void TComponent::BeginLoading() {
  fState |= csLoading;
  for (TComponent* c : fComponents) c->BeginLoading();
}

// Children finish first, so Loaded can count on the owned components being loaded. The flag is not
// a counter: a second EndLoading does not call Loaded again.
void TComponent::EndLoading() {
  for (TComponent* c : fComponents) c->EndLoading();
  if (fState & csLoading) {
    fState &= ~csLoading;
    Loaded();
  }
}

// RemoveComponent comes here too, so leaving an owner also ends a free notification between the
// two.
void TComponent::Notification(TComponent* component, TOperation operation) {
  // Components that remember others forget them here; the owner's list is kept by itself.
  if (operation == TOperation::opRemove) RemoveFreeNotification(component);
}

void TComponent::Loaded() {}

}  // namespace kw

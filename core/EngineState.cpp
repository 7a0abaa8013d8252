/*
 * Defines the shared flags with their idle start values; each is loaded separately, so a combined
 * answer is momentary and reserves nothing.
 */
#include "core/EngineState.h"

namespace kw {

std::atomic<bool> RenderingToFile{false};
std::atomic<bool> LoadingProject{false};
std::atomic<bool> ShuttingDown{false};
std::atomic<int32_t> ModalLevel{0};
std::atomic<bool> MainWindowEnabled{true};

bool IsEngineFree() { return !RenderingToFile && !LoadingProject && !ShuttingDown; }

bool IsMainWindowFree() { return IsEngineFree() && ModalLevel.load() == 0 && MainWindowEnabled; }

}  // namespace kw

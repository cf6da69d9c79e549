// Signals: stub until the real one lands.
#include "platform/signals.h"
std::atomic<bool> gInterrupt{false};
void ClearInterrupt() { gInterrupt = false; }
void InstallSignalHandlers() {}
void AddExitHook(void (*)()) {}

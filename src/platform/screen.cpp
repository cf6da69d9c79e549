// Console: stub until the real one lands.
#include "platform/screen.h"
tScreenCrt* gScreen = nullptr;
std::unique_ptr<tScreenCrt> tScreenCrt::CreateForProcess() { return nullptr; }
std::unique_ptr<tScreenCrt> tScreenCrt::CreateTranscript(std::unique_ptr<tConsoleIO>) { return nullptr; }
std::unique_ptr<tScreenCrt> tScreenCrt::CreateTerminal(std::unique_ptr<tConsoleIO>, int, int) { return nullptr; }

// Command channel: stub until the real one lands.
#include "shell/pipe.h"
tcPipe* gPipe = nullptr;
struct tcPipe::Impl {};
tcPipe::tcPipe() = default;
tcPipe::~tcPipe() = default;
std::string tcPipe::PipeInCmd(std::string_view) { return "NOT OK"; }
bool tcPipe::Listening() const { return false; }

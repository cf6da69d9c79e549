// A program for the tests of started programs: writes the lines of its own
// /proc status that tell its blocked and ignored signals to the file named
// by its one argument. No shell in between, which would change them.
#include <fstream>
#include <string>

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    std::ifstream status("/proc/self/status");
    std::ofstream out(argv[1]);
    for (std::string line; std::getline(status, line);)
        if (line.rfind("SigBlk:", 0) == 0 || line.rfind("SigIgn:", 0) == 0) out << line << "\n";
    return 0;
}

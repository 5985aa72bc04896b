// mkversion DESCRIPTION OUTPUT: writes the VS_VERSIONINFO block that a description of
// resources/version/ describes (see version_writer.h for the format).
#include "tools/mkversion/version_writer.h"

#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>

// Exit status is 2 for a wrong argument count and 1 for any read, parse, size or write failure.
int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: mkversion DESCRIPTION OUTPUT\n";
        return 2;
    }
    std::ifstream input(argv[1], std::ios::binary);
    if (!input) {
        std::cerr << "mkversion: cannot read " << argv[1] << "\n";
        return 1;
    }
    // Reads the whole description as raw bytes; the extra parentheses keep this from being parsed
    // as a function declaration.
    const std::string text((std::istreambuf_iterator<char>(input)),
                           std::istreambuf_iterator<char>());
    std::string error;
    const auto description = pondrel::ParseVersionDescription(text, error);
    if (!description) {
        std::cerr << argv[1] << ": " << error << "\n";
        return 1;
    }
    // An empty result means the tree, or some node in it, serializes to more than 65535 bytes,
    // which a node's 16-bit length field cannot hold.
    const auto block = pondrel::SerializeVersionNode(pondrel::BuildVersionInfo(*description));
    if (!block) {
        std::cerr << argv[1] << ": the block would be longer than 65535 bytes\n";
        return 1;
    }
    std::ofstream output(argv[2], std::ios::binary | std::ios::trunc);
    output.write(reinterpret_cast<const char*>(block->data()),
                 static_cast<std::streamsize>(block->size()));
    // A failed open or write leaves the stream failed, so this one check covers both.
    if (!output.flush()) {
        std::cerr << "mkversion: cannot write " << argv[2] << "\n";
        return 1;
    }
    return 0;
}

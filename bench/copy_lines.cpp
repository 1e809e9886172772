// Copies a listing line by line as the decode run reads and writes it (its
// reader, its blocks, its writer), decoding nothing: the cost of the line
// I/O alone, for comparison.
//   copy_lines SOURCE TARGET

#include "app/decode_run.h"
#include "env/capture_reader.h"
#include "env/text_file.h"

#include <cstdio>
#include <exception>
#include <string>
#include <string_view>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: copy_lines SOURCE TARGET\n");
        return 2;
    }
    try {
        capdecode::CaptureLineReader source(argv[1]);
        capdecode::TextFileWriter target(argv[2], capdecode::TextFileWriter::Mode::Replace);
        std::string block;
        block.reserve(capdecode::kListingBlockSize + capdecode::kListingBlockSize / 4);
        std::string_view line;
        while (source.ReadLine(line)) {
            block += line;
            block += "\r\n";
            if (block.size() >= capdecode::kListingBlockSize) {
                target.WriteBlock(block);
                block.clear();
            }
        }
        target.WriteBlock(block);
        target.Close();
        source.Close();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "copy_lines: %s\n", e.what());
        return 1;
    }
    return 0;
}

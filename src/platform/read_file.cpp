#include "platform/read_file.h"

#include <fstream>
#include <sstream>

#include "platform/utf8_path.h"

Expected<std::string> ReadWholeFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (in) {
        std::ostringstream bytes;
        bytes << in.rdbuf();
        if (!in.bad()) return bytes.str();
    }
    return Error{ErrorKind::File, "无法读取文件：" + DisplayPath(path)};
}

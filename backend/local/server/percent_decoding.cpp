/*
 * Decodes percent escapes in one pass, replacing whatever the output held. On failure the output
 * keeps the part decoded so far, so callers must check the result before using it.
 */
#include "server/percent_decoding.h"

namespace kivoro::backend {

static int hex_value(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool percent_decode(std::string_view in, std::string& out, bool plus_is_space)
{
    out.clear();
    out.reserve(in.size());
    for (size_t i = 0; i < in.size(); ++i) {
        char c = in[i];
        if (c == '%') {
            // Both digits must exist: "%4" has size 2, and 0 + 2 >= 2 refuses it.
            if (i + 2 >= in.size())
                return false;
            int high = hex_value(in[i + 1]);
            int low = hex_value(in[i + 2]);
            if (high < 0 || low < 0)
                return false;
            // "%2F" gives 2 * 16 + 15 = 47, which is '/'.
            out += static_cast<char>(high * 16 + low);
            i += 2;
        } else if (c == '+' && plus_is_space) {
            out += ' ';
        } else {
            out += c;
        }
    }
    return true;
}

}

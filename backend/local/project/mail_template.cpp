#include "project/mail_template.h"

namespace kivoro::backend {

static std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

Result<MailTemplate> MailTemplate::parse(std::string_view text)
{
    MailTemplate parsed;
    parsed.m_pieces = { "" };
    for (;;) {
        auto open = text.find("{{");
        if (open == std::string_view::npos) {
            parsed.m_pieces.back() += text;
            return parsed;
        }
        auto close = text.find("}}", open + 2);
        if (close == std::string_view::npos)
            return Error { "unclosed \"{{\" in the template" };
        auto action = trimmed(text.substr(open + 2, close - open - 2));
        if (action != ".Token")
            return Error { "the template may only use {{ .Token }}, not {{" + std::string(action) + "}}" };
        parsed.m_pieces.back() += text.substr(0, open);
        parsed.m_pieces.emplace_back();
        text.remove_prefix(close + 2);
    }
}

std::string MailTemplate::render(std::string_view token) const
{
    std::string out = m_pieces.front();
    for (size_t i = 1; i < m_pieces.size(); ++i) {
        out += token;
        out += m_pieces[i];
    }
    return out;
}

}

#pragma once

#include "util/result.h"

#include <string>
#include <string_view>
#include <vector>

namespace kivoro::backend {

// An e-mail template of the hosted project, in the part of the platform's template language the code
// e-mail needs: text with `{{ .Token }}` where the one-time code goes. Any other action is refused, so a
// template that would show something else on the hosted project (a link, a user field) cannot load here.
class MailTemplate {
public:
    MailTemplate() = default; // just the code
    static Result<MailTemplate> parse(std::string_view text);

    std::string render(std::string_view token) const;

private:
    std::vector<std::string> m_pieces { "", "" }; // the text between the codes: one more piece than codes
};

}

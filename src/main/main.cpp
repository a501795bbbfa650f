#include "config/settings.h"
#include "lib/host.h"

int main(int argc, char** argv)
{
    return kivoro::run_host(argc, argv, { kivoro::config::compiled_in_settings(), {} }, kivoro::assets::compiled_in_pages());
}

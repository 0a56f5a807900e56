#include "app/cli/Cli.h"

namespace cli {

QTextStream& out()
{
    static QTextStream s(stdout);
    return s;
}

QTextStream& err()
{
    static QTextStream s(stderr);
    return s;
}

data::BeforeConnect beforeConnect()
{
    return data::sysTxtBeforeConnect([](const data::SysTxtResult& r) {
        err() << data::sysTxtMissingLines(r.path);
        err().flush();
    });
}

} // namespace cli

#include "core/app/coredumps.h"

#include <QtGlobal>

#ifdef Q_OS_UNIX
#include <sys/resource.h>
#endif

namespace kiro {

bool DisableCoreDumps()
{
#ifdef Q_OS_UNIX
    const struct rlimit none = {0, 0};
    return setrlimit(RLIMIT_CORE, &none) == 0;
#else
    return true;
#endif
}

} // namespace kiro

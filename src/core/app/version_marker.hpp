// How an executable says which version it is to the release tool (tools/make-release): this prefix and the
// version, compiled into the launcher as one string. The tool refuses to label an executable with any other
// version, so a release cannot install a build that reports an older one and is offered again for ever.
#pragma once

#define LAUNCHER_VERSION_MARKER_PREFIX "VARNHOLT-LAUNCHER-VERSION="

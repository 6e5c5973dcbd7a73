#pragma once
// The marking frames the server answers with are written from the one layout
// the workstation reads them by (core/markingframes.h); the handlers use the
// writer under these names.

#include "core/markingframes.h"

namespace moheng::server {

using moheng::marking::countersText;
using moheng::marking::isOverFrame;
using moheng::marking::paddedGbk;
using moheng::marking::paperFrame;
using moheng::marking::PaperFrameInput;
using moheng::marking::ReviewKind;
using moheng::marking::reviewPaperFrame;
using moheng::marking::reviewWordFrame;

} // namespace moheng::server

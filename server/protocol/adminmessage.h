#pragma once
// An administrator's message to a marker travels as "MsgAdmin&" + text in
// frames short enough that a marking window shows each whole; the frames are
// written from the marking frame layout (core/markingframes.h).

#include "core/markingframes.h"

namespace moheng::server {

using moheng::marking::adminMessageFrames;
using moheng::marking::MaxAdminMessageFrame;

} // namespace moheng::server

// The fixed system messages of the video-plan request.
#pragma once

namespace vr::services {

extern const char* const kVideoPlanSystemContract;
extern const char* const kVideoPlanSystemRole;

} // namespace vr::services

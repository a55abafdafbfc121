/*
 * Copies the UPnP session's global facts about the router into one FoundRouter, in field order.
 */
#include "portmap/found_router.h"

#include "upnp/device_description.h"
#include "upnp/igd_session.h"

namespace portmap {

FoundRouter DescribeFoundRouter() {
    return FoundRouter{glb_RouterHost,  glb_WanIP,   glb_ServiceType,
                       glb_ControlURL, glb_Location, glb_ModelDescription};
}

}  // namespace portmap

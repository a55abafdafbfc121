/*
 * Looks up the libxcb calls in libxcb.so.1 by name and hands them out as one table, bound once at
 * the first use. BindAll stops at the first call that is not found, so one missing name makes
 * LoadedXcb return null for the rest of the process. Later callers get the same table, or the same
 * null, without another lookup.
 */
#include "platform/dynamic_library.h"
#include "platform/xcb_calls.h"

namespace platform {
namespace {

constexpr char kXcbLibrary[] = "libxcb.so.1";

template <class Call>
bool Bind(Call& call, const char* name) {
    std::string error;
    // The error text that LibrarySymbol fills in is not passed on; a missing call only shows as a
    // null pointer.
    call = reinterpret_cast<Call>(LibrarySymbol(kXcbLibrary, name, &error));
    return call != nullptr;
}

bool BindAll(XcbCalls& x) {
    return Bind(x.connect, "xcb_connect") && Bind(x.hasError, "xcb_connection_has_error") &&
           Bind(x.disconnect, "xcb_disconnect") && Bind(x.getSetup, "xcb_get_setup") &&
           Bind(x.rootsIterator, "xcb_setup_roots_iterator") &&
           Bind(x.internAtom, "xcb_intern_atom") &&
           Bind(x.internAtomReply, "xcb_intern_atom_reply") &&
           Bind(x.getProperty, "xcb_get_property") &&
           Bind(x.getPropertyReply, "xcb_get_property_reply") &&
           Bind(x.propertyValue, "xcb_get_property_value") &&
           Bind(x.propertyValueLength, "xcb_get_property_value_length") &&
           Bind(x.queryTree, "xcb_query_tree") && Bind(x.queryTreeReply, "xcb_query_tree_reply") &&
           Bind(x.treeChildren, "xcb_query_tree_children") &&
           Bind(x.treeChildrenLength, "xcb_query_tree_children_length");
}

}  // namespace

const XcbCalls* LoadedXcb() {
    static XcbCalls calls;
    // A function-local static is initialised once, even with several threads; a failed binding is
    // remembered, so the library is never looked up again.
    static const bool bound = BindAll(calls);
    return bound ? &calls : nullptr;
}

}  // namespace platform

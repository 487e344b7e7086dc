// libawt.so: the window library's place in the process. It uses the Motif
// toolkit that the executable carries and exports, and does not link the
// toolkit itself, so its references bind to the executable's copy.

extern "C" {
// Only the addresses are taken; the real prototypes do not matter here.
void XmCreatePushButton();
void XmListAddItemUnselected();
void XmTextGetString();
void XmStringCreate();
void XmFontListCreate();
extern void* xmPushButtonWidgetClass;
extern void* xmRowColumnWidgetClass;
extern void* vendorShellWidgetClass;
}

namespace {

[[gnu::used]] const void* const toolkitEntryPoints[] = {
    reinterpret_cast<const void*>(&XmCreatePushButton),
    reinterpret_cast<const void*>(&XmListAddItemUnselected),
    reinterpret_cast<const void*>(&XmTextGetString),
    reinterpret_cast<const void*>(&XmStringCreate),
    reinterpret_cast<const void*>(&XmFontListCreate),
    &xmPushButtonWidgetClass,
    &xmRowColumnWidgetClass,
    &vendorShellWidgetClass,
};

}  // namespace

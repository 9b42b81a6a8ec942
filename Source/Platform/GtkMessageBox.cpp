#include "Platform/GtkMessageBox.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <gtk/gtk.h>
#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Platform/SDLWindow.h"

namespace vornek {

namespace {

// Room the dialog needs around its text (title bar, icon, margins, buttons): a longer text
// scrolls inside the box so that the buttons stay on the screen.
constexpr int kFrameWidth = 160;
constexpr int kFrameHeight = 190;

// Sets the messages category from the environment while it lives, for GTK's translations,
// and gives the process its previous setting back; no other category is touched.
class TMessagesLocaleScope {
public:
    TMessagesLocaleScope()
    {
        if (const char* current = std::setlocale(LC_MESSAGES, nullptr))
            saved_ = current;
        std::setlocale(LC_MESSAGES, "");
    }
    ~TMessagesLocaleScope()
    {
        if (!saved_.empty())
            std::setlocale(LC_MESSAGES, saved_.c_str());
    }
    TMessagesLocaleScope(const TMessagesLocaleScope&) = delete;
    TMessagesLocaleScope& operator=(const TMessagesLocaleScope&) = delete;

private:
    std::string saved_;
};

#ifdef GDK_WINDOWING_X11
// GTK ends the program without a word when its display goes away; the user is told why.
// The handler serves every display connection of the process, the demo window's too.
int ReportLostDisplay(Display* display)
{
    std::fprintf(stderr, "%s: lost the connection to display %s\n", program_invocation_short_name,
                 display ? DisplayString(display) : "");
    std::_Exit(1);
}
#endif

// GTK would set every locale category from the environment at its start, and a Russian
// locale prints and parses numbers with a decimal comma: it is told not to.
bool StartGtk()
{
    static bool localeKept = false;
    if (!localeKept) {
        gtk_disable_setlocale();
        // GDK would load the OpenGL driver to choose its visuals; boxes draw without it, and
        // a program that ends at its prompt never loads it.
        g_setenv("GDK_GL", "disable", FALSE);
        // The boxes go to the display server the program's windows use, so that they can belong
        // to them: SDL takes X11 before Wayland unless it is told otherwise. GDK_BACKEND, when
        // set, still decides.
        const char* driver = SDL_getenv("SDL_VIDEODRIVER");
        gdk_set_allowed_backends(driver && std::strncmp(driver, "wayland", 7) == 0 ? "wayland,x11,*" : "x11,wayland,*");
        if (!g_get_prgname())
            g_set_prgname(program_invocation_short_name);
        localeKept = true;
    }
    if (!gtk_init_check(nullptr, nullptr))
        return false;
#ifdef GDK_WINDOWING_X11
    if (GDK_IS_X11_DISPLAY(gdk_display_get_default()))
        XSetIOErrorHandler(ReportLostDisplay);
#endif
    return true;
}

const char* IconName(TMessageBoxIcon icon)
{
    switch (icon) {
    case mbiError: return "dialog-error";
    case mbiQuestion: return "dialog-question";
    case mbiWarning: return "dialog-warning";
    case mbiInformation: return "dialog-information";
    default: return nullptr;
    }
}

// GTK's own label in the user's language where GTK has one for the button, else ours.
std::string ButtonLabel(const TMessageBoxButton& button)
{
    const char* stock = nullptr;
    switch (button.result) {
    case IDOK: stock = "_OK"; break;
    case IDCANCEL: stock = "_Cancel"; break;
    case IDYES: stock = "_Yes"; break;
    case IDNO: stock = "_No"; break;
    default: break;
    }
    if (stock) {
        const char* translated = g_dgettext("gtk30", stock);
        if (std::strcmp(translated, stock) != 0)
            return translated;
    }
    return button.label;
}

// The owner window's place on the screen and its X11 window, when it has them.
struct TOwnerFrame {
    bool known = false;
    GdkRectangle rect{};
    unsigned long x11Window = 0;
};

TOwnerFrame OwnerFrame(TWindowHandle handle)
{
    TOwnerFrame frame;
    SDL_Window* owner = SDLWindowOf(handle);
    if (!owner)
        return frame;
    SDL_GetWindowPosition(owner, &frame.rect.x, &frame.rect.y);
    SDL_GetWindowSize(owner, &frame.rect.width, &frame.rect.height);
    frame.known = true;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(owner, &info) && info.subsystem == SDL_SYSWM_X11)
        frame.x11Window = info.info.x11.window;
    return frame;
}

GdkRectangle WorkArea(GtkWidget* dialog, const TOwnerFrame& owner)
{
    GdkDisplay* display = gtk_widget_get_display(dialog);
    GdkMonitor* monitor = owner.known ? gdk_display_get_monitor_at_point(display, owner.rect.x + owner.rect.width / 2,
                                                                         owner.rect.y + owner.rect.height / 2)
                                      : gdk_display_get_primary_monitor(display);
    if (!monitor)
        monitor = gdk_display_get_monitor(display, 0);
    GdkRectangle area{0, 0, 1024, 768};
    if (monitor)
        gdk_monitor_get_workarea(monitor, &area);
    return area;
}

gboolean ScrollByKeys(GtkWidget*, GdkEventKey* event, gpointer adjustment)
{
    GtkAdjustment* text = GTK_ADJUSTMENT(adjustment);
    const double value = gtk_adjustment_get_value(text);
    const double page = gtk_adjustment_get_page_increment(text);
    switch (event->keyval) {
    case GDK_KEY_Page_Up: gtk_adjustment_set_value(text, value - page); return TRUE;
    case GDK_KEY_Page_Down: gtk_adjustment_set_value(text, value + page); return TRUE;
    case GDK_KEY_Home: gtk_adjustment_set_value(text, gtk_adjustment_get_lower(text)); return TRUE;
    case GDK_KEY_End: gtk_adjustment_set_value(text, gtk_adjustment_get_upper(text)); return TRUE;
    default: return FALSE;
    }
}

// The icon beside the text, which scrolls when it is larger than the screen allows.
void AddContent(GtkWidget* dialog, const TMessageBoxLayout& layout, const GdkRectangle& workArea)
{
    GtkWidget* area = gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(dialog));
    GList* stock = gtk_container_get_children(GTK_CONTAINER(area));
    for (GList* child = stock; child; child = child->next) {
        gtk_widget_set_no_show_all(GTK_WIDGET(child->data), TRUE);
        gtk_widget_hide(GTK_WIDGET(child->data));
    }
    g_list_free(stock);

    GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 16);
    if (const char* iconName = IconName(layout.icon)) {
        GtkWidget* image = gtk_image_new_from_icon_name(iconName, GTK_ICON_SIZE_DIALOG);
        gtk_widget_set_valign(image, GTK_ALIGN_START);
        gtk_box_pack_start(GTK_BOX(row), image, FALSE, FALSE, 0);
    }
    GtkWidget* text = gtk_label_new(layout.text.c_str());
    gtk_label_set_xalign(GTK_LABEL(text), 0);
    gtk_label_set_yalign(GTK_LABEL(text), 0);
    GtkWidget* scroller = gtk_scrolled_window_new(nullptr, nullptr);
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroller), GTK_POLICY_AUTOMATIC, GTK_POLICY_AUTOMATIC);
    gtk_scrolled_window_set_propagate_natural_width(GTK_SCROLLED_WINDOW(scroller), TRUE);
    gtk_scrolled_window_set_propagate_natural_height(GTK_SCROLLED_WINDOW(scroller), TRUE);
    gtk_scrolled_window_set_max_content_width(GTK_SCROLLED_WINDOW(scroller),
                                              std::max(200, workArea.width - kFrameWidth));
    gtk_scrolled_window_set_max_content_height(GTK_SCROLLED_WINDOW(scroller),
                                               std::max(100, workArea.height - kFrameHeight));
    // The keyboard moves between the buttons only; Page Up, Page Down, Home and End scroll.
    gtk_widget_set_can_focus(scroller, FALSE);
    gtk_scrolled_window_set_overlay_scrolling(GTK_SCROLLED_WINDOW(scroller), FALSE);
    g_signal_connect(dialog, "key-press-event", G_CALLBACK(ScrollByKeys),
                     gtk_scrolled_window_get_vadjustment(GTK_SCROLLED_WINDOW(scroller)));
    gtk_container_add(GTK_CONTAINER(scroller), text);
    gtk_box_pack_start(GTK_BOX(row), scroller, TRUE, TRUE, 0);
    gtk_box_pack_start(GTK_BOX(area), row, TRUE, TRUE, 0);
    gtk_widget_show_all(row);
}

// A box without a Cancel button or a lone OK cannot be closed: closing it and Escape do
// nothing. The dialog answers a close request before any handler of ours can refuse it, so
// that answer is held back too.
gboolean RefuseClosing(GtkWidget*, GdkEvent*, gpointer) { return TRUE; }

void HoldBackCloseAnswer(GtkDialog* dialog, gint response, gpointer)
{
    if (response == GTK_RESPONSE_DELETE_EVENT)
        g_signal_stop_emission_by_name(dialog, "response");
}

// Without a window manager nobody gives the new box the keyboard: it takes it once it is on
// screen. The X server ignores a focus change older than the last one, and GTK would date
// the request by the last input it saw itself, which may precede the owner's focus.
gboolean TakeFocusWhenMapped(GtkWidget* dialog, GdkEvent*, gpointer)
{
    guint32 now = GDK_CURRENT_TIME;
#ifdef GDK_WINDOWING_X11
    GdkWindow* window = gtk_widget_get_window(dialog);
    if (GDK_IS_X11_WINDOW(window))
        now = gdk_x11_get_server_time(window);
#endif
    gtk_window_present_with_time(GTK_WINDOW(dialog), now);
    return FALSE;
}

void PlaceOverOwner(GtkWidget* dialog, const TOwnerFrame& owner, const GdkRectangle& workArea)
{
    if (!owner.known) {
        gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER);
        return;
    }
    // The owner's place is that of its client area; with static gravity the box's place is
    // too, wherever a window manager puts its frame.
    gtk_window_set_gravity(GTK_WINDOW(dialog), GDK_GRAVITY_STATIC);
    GtkRequisition size;
    gtk_widget_get_preferred_size(dialog, nullptr, &size);
    const int x = owner.rect.x + (owner.rect.width - size.width) / 2;
    const int y = owner.rect.y + (owner.rect.height - size.height) / 2;
    const int right = std::max(workArea.x, workArea.x + workArea.width - size.width);
    const int bottom = std::max(workArea.y, workArea.y + workArea.height - size.height);
    gtk_window_move(GTK_WINDOW(dialog), std::clamp(x, workArea.x, right), std::clamp(y, workArea.y, bottom));
}

// Marks the box as belonging to the owner's window, so that a window manager keeps it above
// that window and centres it there; returns the owner's GDK window for the caller to release.
GdkWindow* MakeTransientFor(GtkWidget* dialog, const TOwnerFrame& owner)
{
#ifdef GDK_WINDOWING_X11
    GdkDisplay* display = gtk_widget_get_display(dialog);
    if (!owner.x11Window || !GDK_IS_X11_DISPLAY(display))
        return nullptr;
    GdkWindow* foreign = gdk_x11_window_foreign_new_for_display(display, owner.x11Window);
    if (foreign)
        gdk_window_set_transient_for(gtk_widget_get_window(dialog), foreign);
    return foreign;
#else
    return nullptr;
#endif
}

} // namespace

std::optional<int> ShowGtkMessageBox(TWindowHandle owner, const TMessageBoxLayout& layout)
{
    TMessagesLocaleScope messages;
    if (!StartGtk())
        return std::nullopt;
    const TOwnerFrame ownerFrame = OwnerFrame(owner);
    GtkWidget* dialog = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_OTHER, GTK_BUTTONS_NONE, nullptr);
    gtk_window_set_title(GTK_WINDOW(dialog), layout.caption.c_str());
    const GdkRectangle workArea = WorkArea(dialog, ownerFrame);
    AddContent(dialog, layout, workArea);

    int escapeResult = 0;
    GtkWidget* defaultButton = nullptr;
    for (const TMessageBoxButton& b : layout.buttons) {
        GtkWidget* button = gtk_dialog_add_button(GTK_DIALOG(dialog), ButtonLabel(b).c_str(), b.result);
        if (b.returnKey) {
            defaultButton = button;
            gtk_dialog_set_default_response(GTK_DIALOG(dialog), b.result);
        }
        if (b.escapeKey)
            escapeResult = b.result;
    }
    if (!escapeResult) {
        gtk_window_set_deletable(GTK_WINDOW(dialog), FALSE);
        g_signal_connect(dialog, "delete-event", G_CALLBACK(RefuseClosing), nullptr);
        g_signal_connect(dialog, "response", G_CALLBACK(HoldBackCloseAnswer), nullptr);
    }
    g_signal_connect(dialog, "map-event", G_CALLBACK(TakeFocusWhenMapped), nullptr);
    gtk_window_set_keep_above(GTK_WINDOW(dialog), layout.systemModal);
    if (defaultButton)
        gtk_widget_grab_focus(defaultButton);

    gtk_widget_realize(dialog);
    GdkWindow* ownerWindow = MakeTransientFor(dialog, ownerFrame);
    PlaceOverOwner(dialog, ownerFrame, workArea);
    const int response = gtk_dialog_run(GTK_DIALOG(dialog));
    gtk_widget_destroy(dialog);
    if (ownerWindow)
        g_object_unref(ownerWindow);
    // The box leaves the screen only when GTK has handled its destruction.
    while (gtk_events_pending())
        gtk_main_iteration();
    gdk_display_flush(gdk_display_get_default());

    if (response == GTK_RESPONSE_DELETE_EVENT)
        return escapeResult;
    for (const TMessageBoxButton& b : layout.buttons)
        if (b.result == response)
            return response;
    return 0;
}

void InstallGtkDialogs() { SetDesktopMessageBox(ShowGtkMessageBox); }

} // namespace vornek

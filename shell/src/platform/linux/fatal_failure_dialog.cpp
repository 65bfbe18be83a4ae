// A failure that ends the app, shown to the player in a GTK dialog: someone who started the app
// from the menu has no standard error to read.
#include <gtk/gtk.h>

#include <string>

#include "backend.hpp"

namespace brambleton {

void show_fatal_failure(std::string_view caption, const FailureNotice& notice) {
    // GTK is started here when the failure came before the host started it; with no display to
    // open there is nobody to show it to.
    if (!gtk_init_check(nullptr, nullptr)) return;
    const std::string headline = notice.headline;
    const std::string detail = notice.detail;
    GtkWidget* dialog = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR, GTK_BUTTONS_CLOSE, "%s",
                                               headline.c_str());
    gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", detail.c_str());
    gtk_window_set_title(GTK_WINDOW(dialog), std::string(caption).c_str());
    gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER);
    gtk_dialog_run(GTK_DIALOG(dialog));
    gtk_widget_destroy(dialog);
}

}  // namespace brambleton

/* A drag source as a file manager offers one: a small window at a given place on the screen;
 * pressing the mouse in it and moving away drags the given files, as file:// URIs with the targets
 * a file manager offers. It reports on standard output what the drop target asked of it: "ready"
 * once it shows, "get <target>" for each data request, "delete" if told to delete the dragged
 * files (as a file manager does after a move), "end" when the drag is over and "failed <reason>"
 * when it was not dropped.
 *
 *     drag-source X Y FILE...
 */
#include <gtk/gtk.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static gchar **uris;

static void report(const char *what, const char *detail) {
    printf(detail ? "%s %s\n" : "%s\n", what, detail);
    fflush(stdout);
}

static void on_data_get(GtkWidget *widget, GdkDragContext *context, GtkSelectionData *data, guint info, guint time,
                        gpointer user_data) {
    gchar *target = gdk_atom_name(gtk_selection_data_get_target(data));
    report("get", target);
    if (strcmp(target, "text/uri-list") == 0) {
        gtk_selection_data_set_uris(data, uris);
    } else {
        gchar *lines = g_strjoinv("\n", uris);
        gtk_selection_data_set_text(data, lines, -1);
        g_free(lines);
    }
    g_free(target);
}

static void on_data_delete(GtkWidget *widget, GdkDragContext *context, gpointer user_data) { report("delete", NULL); }
static void on_end(GtkWidget *widget, GdkDragContext *context, gpointer user_data) { report("end", NULL); }

static gboolean on_failed(GtkWidget *widget, GdkDragContext *context, GtkDragResult result, gpointer user_data) {
    char reason[16];
    snprintf(reason, sizeof reason, "%d", (int)result);
    report("failed", reason);
    return TRUE; /* no snap-back animation */
}

static gboolean on_draw(GtkWidget *widget, cairo_t *cr, gpointer user_data) {
    static gboolean shown = FALSE;
    if (!shown) report("ready", NULL);
    shown = TRUE;
    return FALSE;
}

int main(int argc, char **argv) {
    if (!gtk_init_check(&argc, &argv) || argc < 4) {
        fprintf(stderr, "usage: drag-source X Y FILE...\n");
        return 2;
    }
    uris = g_new0(gchar *, argc - 2);
    for (int i = 3; i < argc; i++) {
        GError *error = NULL;
        uris[i - 3] = g_filename_to_uri(argv[i], NULL, &error);
        if (!uris[i - 3]) {
            fprintf(stderr, "%s: %s\n", argv[i], error->message);
            return 2;
        }
    }
    GtkTargetList *targets = gtk_target_list_new(NULL, 0);
    gtk_target_list_add(targets, gdk_atom_intern_static_string("x-special/gnome-icon-list"), 0, 0);
    gtk_target_list_add_uri_targets(targets, 0);
    gtk_target_list_add_text_targets(targets, 0);

    GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), "drag-source");
    gtk_window_set_decorated(GTK_WINDOW(window), FALSE);
    gtk_window_set_default_size(GTK_WINDOW(window), 100, 100);
    gtk_window_move(GTK_WINDOW(window), atoi(argv[1]), atoi(argv[2]));
    GtkWidget *area = gtk_event_box_new();
    gtk_container_add(GTK_CONTAINER(window), area);
    gtk_drag_source_set(area, GDK_BUTTON1_MASK, NULL, 0, GDK_ACTION_COPY | GDK_ACTION_MOVE | GDK_ACTION_LINK);
    gtk_drag_source_set_target_list(area, targets);
    g_signal_connect(area, "drag-data-get", G_CALLBACK(on_data_get), NULL);
    g_signal_connect(area, "drag-data-delete", G_CALLBACK(on_data_delete), NULL);
    g_signal_connect(area, "drag-end", G_CALLBACK(on_end), NULL);
    g_signal_connect(area, "drag-failed", G_CALLBACK(on_failed), NULL);
    g_signal_connect(window, "draw", G_CALLBACK(on_draw), NULL);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}

/* The session manager's side of its client protocol (org.gnome.SessionManager) on the window
 * tests' private bus: takes one client's registration and, when told "end" on standard input,
 * asks it to end the session as a logout does (QueryEndSession, then EndSession once the client
 * agreed). Reports on standard output: "ready", "registered <app id>", "query-response <ok>",
 * "end-response <ok>", "unregistered". */
#include <gio/gio.h>
#include <stdio.h>
#include <string.h>

/* RegisterClient hands this path to the client, and the signals are emitted from it, so the object
   registered in main must sit at the same path. */
static const char* const client_path = "/org/gnome/SessionManager/Client1";
/* GLib checks incoming calls against this description before on_call sees them, so the format
   strings there must match: RegisterClient takes (ss), EndSessionResponse (bs). main picks the
   interfaces by index, so their order counts. */
static const char* const introspection =
    "<node>"
    "<interface name='org.gnome.SessionManager'>"
    "<method name='RegisterClient'><arg type='s' direction='in'/><arg type='s' direction='in'/>"
    "<arg type='o' direction='out'/></method>"
    "<method name='UnregisterClient'><arg type='o' direction='in'/></method>"
    "</interface>"
    "<interface name='org.gnome.SessionManager.ClientPrivate'>"
    "<method name='EndSessionResponse'><arg type='b' direction='in'/>"
    "<arg type='s' direction='in'/></method>"
    "</interface>"
    "</node>";

static GDBusConnection* bus;
static char* client_name; /* the registered client's unique bus name */
/* False until EndSession goes out, then true for the rest of the run. */
static gboolean ended;

static void report(const char* line) {
  printf("%s\n", line);
  fflush(stdout);
}

/* Addresses the signal to the registered client alone; with a NULL client_name it would be a
   broadcast. The floating variant passed in is consumed, so callers free nothing. */
static void emit(const char* signal, GVariant* parameters) {
  g_dbus_connection_emit_signal(bus, client_name, client_path,
                                "org.gnome.SessionManager.ClientPrivate", signal, parameters, NULL);
}

/* Serves both objects: no method name occurs in both interfaces, so the name alone picks the
   branch. Each branch must answer the invocation, or the caller waits until its timeout. */
static void on_call(GDBusConnection* connection, const char* sender, const char* path,
                    const char* interface, const char* method, GVariant* parameters,
                    GDBusMethodInvocation* invocation, gpointer data) {
  (void)connection, (void)path, (void)interface, (void)data;
  if (strcmp(method, "RegisterClient") == 0) {
    const char* app_id = NULL;
    const char* startup_id = NULL;
    /* `&s` borrows the strings from `parameters`, so they are not freed here. */
    g_variant_get(parameters, "(&s&s)", &app_id, &startup_id);
    /* A new registration replaces the former one. The name is copied because on_input needs it
       after this call is over. */
    g_free(client_name);
    client_name = g_strdup(sender);
    char* line = g_strdup_printf("registered %s", app_id);
    report(line);
    g_free(line);
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(o)", client_path));
  } else if (strcmp(method, "UnregisterClient") == 0) {
    report("unregistered");
    g_dbus_method_invocation_return_value(invocation, NULL);
  } else if (strcmp(method, "EndSessionResponse") == 0) {
    gboolean ok = FALSE;
    const char* reason = NULL;
    g_variant_get(parameters, "(b&s)", &ok, &reason);
    /* Both signals are answered through this one method, so `ended` tells the answers apart: an
       agreeing client yields "query-response true", then "end-response true". */
    char* line =
        g_strdup_printf("%s %s", ended ? "end-response" : "query-response", ok ? "true" : "false");
    report(line);
    g_free(line);
    g_dbus_method_invocation_return_value(invocation, NULL);
    /* After a refusal `ended` stays false, so EndSession is not sent and a later "end" line asks
       again. */
    if (!ended && ok) {
      ended = TRUE;
      emit("EndSession", g_variant_new("(u)", 0));
    }
  }
}

static gboolean on_input(GIOChannel* channel, GIOCondition condition, gpointer data) {
  (void)condition, (void)data;
  char* line = NULL;
  /* End of input or a read error quits the loop in `data`, and with it the program. */
  if (g_io_channel_read_line(channel, &line, NULL, NULL, NULL) != G_IO_STATUS_NORMAL) {
    g_main_loop_quit(data);
    return G_SOURCE_REMOVE;
  }
  /* The line still has its newline, hence the prefix test. Before a client registers, the command
     is dropped silently. */
  if (g_str_has_prefix(line, "end") && client_name != NULL) {
    emit("QueryEndSession", g_variant_new("(u)", 0));
  }
  g_free(line);
  return G_SOURCE_CONTINUE;
}

static void on_name(GDBusConnection* connection, const char* name, gpointer data) {
  (void)connection, (void)name, (void)data;
  report("ready");
}

int main(void) {
  GError* error = NULL;
  bus = g_bus_get_sync(G_BUS_TYPE_SESSION, NULL, &error);
  if (bus == NULL) {
    fprintf(stderr, "no session bus: %s\n", error->message);
    return 1;
  }
  GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(introspection, NULL);
  static const GDBusInterfaceVTable vtable = {on_call, NULL, NULL, {0}};
  /* The objects are in place before the name is requested, so a client that reacts to the name's
     appearance can call them at once. */
  g_dbus_connection_register_object(bus, "/org/gnome/SessionManager", node->interfaces[0], &vtable,
                                    NULL, NULL, NULL);
  g_dbus_connection_register_object(bus, client_path, node->interfaces[1], &vtable, NULL, NULL,
                                    NULL);
  GMainLoop* loop = g_main_loop_new(NULL, FALSE);
  g_bus_own_name_on_connection(bus, "org.gnome.SessionManager", G_BUS_NAME_OWNER_FLAGS_NONE,
                               on_name, NULL, NULL, NULL);
  GIOChannel* input = g_io_channel_unix_new(0);
  g_io_add_watch(input, G_IO_IN | G_IO_HUP, on_input, loop);
  g_main_loop_run(loop);
  return 0;
}

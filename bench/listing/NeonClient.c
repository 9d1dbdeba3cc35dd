/* The peer listing client: Debian's neon library doing an allprop PROPFIND
 * of depth 1 and walking every property of every resource.
 *
 *   zyn-bench-neon HOST PORT PATH
 *
 * prints "entries E properties P bytes B". */
#include <ne_basic.h>
#include <ne_props.h>
#include <ne_session.h>
#include <ne_socket.h>
#include <ne_uri.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Totals that both callbacks fill through the userdata pointer. They start at zero in main and are
   printed only when the PROPFIND returned NE_OK, so a failed run prints no counts. */
struct tally {
    long entries;
    long properties;
    long bytes;
};

/* Called once for each property of a resource. A property the server reported without a value
   arrives with a null value: it still counts as a property but adds no bytes. Returning 0 keeps
   ne_propset_iterate going, as any other value would end the walk early. */
static int count_property(void* userdata, const ne_propname* name, const char* value,
                          const ne_status* status) {
    struct tally* t = userdata;
    (void)name;
    (void)status;
    t->properties++;
    if (value)
        t->bytes += (long)strlen(value);
    return 0;
}

static void count_resource(void* userdata, const ne_uri* uri, const ne_prop_result_set* set) {
    struct tally* t = userdata;
    t->entries++;
    if (uri->path)
        t->bytes += (long)strlen(uri->path);
    /* Passes the same tally on, so property counts add up across all resources. */
    ne_propset_iterate(set, count_property, t);
}

int main(int argc, char** argv) {
    if (argc < 4) {
        fprintf(stderr, "usage: %s HOST PORT PATH\n", argv[0]);
        return 2;
    }
    if (ne_sock_init() != 0) {
        fprintf(stderr, "socket layer failed\n");
        return 1;
    }
    ne_session* session = ne_session_create("http", argv[1], (unsigned)atoi(argv[2]));
    ne_propfind_handler* handler = ne_propfind_create(session, argv[3], NE_DEPTH_ONE);
    struct tally t = {0, 0, 0};
    int rc = ne_propfind_allprop(handler, count_resource, &t);
    ne_propfind_destroy(handler);
    if (rc != NE_OK) {
        /* The error text belongs to the session, so it is printed before the session is destroyed. */
        fprintf(stderr, "PROPFIND failed: %s\n", ne_get_error(session));
        ne_session_destroy(session);
        return 1;
    }
    ne_session_destroy(session);
    printf("entries %ld properties %ld bytes %ld\n", t.entries, t.properties, t.bytes);
    return 0;
}

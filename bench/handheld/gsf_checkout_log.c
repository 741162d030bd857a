/* The check-out log's streams through libgsf, the independent side of
 * bench/handheld/containers-log-benchmark:
 *
 *   gsf_checkout_log write OUT DETAILS ENTRIES IDS   "Details" with the bytes of
 *                                   the file DETAILS, and "FIDs<e>" for each entry:
 *                                   u32 IDS, then the ids e * IDS + k (little-endian)
 *   gsf_checkout_log write-durable OUT DETAILS ENTRIES IDS   the same written as
 *                                   the log commits: into OUT.tmp, synced to the
 *                                   device, then moved over OUT
 *   gsf_checkout_log read IN        "Details" and every "FIDs" stream read
 *
 * Both print "ids <count> sum <sum> ms <milliseconds>", the time of the work
 * itself (libgsf's open to its close). */
#include <gsf/gsf-infile-msole.h>
#include <gsf/gsf-infile.h>
#include <gsf/gsf-input-stdio.h>
#include <gsf/gsf-outfile-msole.h>
#include <gsf/gsf-outfile.h>
#include <gsf/gsf-output-stdio.h>
#include <gsf/gsf-utils.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

/* Writes or reads a compound file with the check-out log's stream layout using libgsf alone, so
   the times and sums can be set beside those of the log's own code. Writing copies a ready-made
   Details stream and generates the ids; reading goes through every stream and adds up the ids it
   finds. The clock starts after the input file and buffers are ready and is read as the result
   line is printed. The library is initialized before either job and shut down after it. */
static double now_ms(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

/* Returns 1 so that callers can report and leave in one statement. err may be NULL when the
   failing call gives no GError. */
static int fail(const char *what, GError *err) {
    fprintf(stderr, "gsf_checkout_log: %s: %s\n", what, err ? err->message : "failed");
    return 1;
}

/* Stores the low byte first whatever the machine's own byte order: 0x01020304 becomes 04 03 02 01. */
static void put32(guint8 *p, uint32_t v) {
    p[0] = v & 0xFF;
    p[1] = (v >> 8) & 0xFF;
    p[2] = (v >> 16) & 0xFF;
    p[3] = v >> 24;
}

static uint32_t get32(const guint8 *p) {
    /* Each byte is widened to uint32_t before the shift; as a plain int, a top byte of 0x80 or
       more shifted by 24 would overflow. */
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

static int write_log(const char *target, const char *details, long entries, long ids, int durable) {
    FILE *f = fopen(details, "rb");
    if (!f) return fail(details, NULL);
    fseek(f, 0, SEEK_END);
    long dsize = ftell(f);
    fseek(f, 0, SEEK_SET);
    /* The extra byte keeps the request above zero when the details file is empty. */
    guint8 *dbytes = malloc((size_t)dsize + 1);
    if (fread(dbytes, 1, (size_t)dsize, f) != (size_t)dsize) return fail(details, NULL);
    fclose(f);
    guint8 *buffer = malloc((size_t)ids * 4 + 4);
    char path[4096];
    /* The temporary name sits beside the target, which keeps both on one file system, as rename
       needs. */
    snprintf(path, sizeof path, durable ? "%s.tmp" : "%s", target);
    double t0 = now_ms();
    GError *err = NULL;
    GsfOutput *out = gsf_output_stdio_new(path, &err);
    if (!out) return fail(path, err);
    GsfOutfile *ole = gsf_outfile_msole_new(out);
    /* The container holds its own reference to the output, so this one can be dropped at once. */
    g_object_unref(out);
    GsfOutput *d = gsf_outfile_new_child(ole, "Details", FALSE);
    gsf_output_write(d, (size_t)dsize, dbytes);
    gsf_output_close(d);
    g_object_unref(d);
    uint64_t sum = 0;
    for (long e = 0; e < entries; ++e) {
        char name[32];
        snprintf(name, sizeof name, "FIDs%ld", e);
        put32(buffer, (uint32_t)ids);
        for (long k = 0; k < ids; ++k) {
            /* The value is cut to 32 bits before it is both stored and summed, so a reader of the
               stream gets the same sum. Id k starts at byte 4 + 4 * k, after the count; 3 ids make
               a stream of 16 bytes. */
            uint32_t v = (uint32_t)(e * ids + k);
            put32(buffer + 4 + 4 * k, v);
            sum += v;
        }
        GsfOutput *child = gsf_outfile_new_child(ole, name, FALSE);
        gsf_output_write(child, (size_t)ids * 4 + 4, buffer);
        /* Each stream is closed before the next one is made, and all of them before the container,
           whose close completes the file. */
        gsf_output_close(child);
        g_object_unref(child);
    }
    int ok = gsf_output_close(GSF_OUTPUT(ole));
    g_object_unref(ole);
    if (ok && durable) {
        int fd = open(path, O_RDWR | O_CLOEXEC);
        /* The sync comes before the rename, so the target name does not point to data that has yet
           to reach the device. If the open, sync or close fails, the rename is skipped and an
           earlier target stays as it was. */
        ok = fd >= 0 && fsync(fd) == 0;
        if (fd >= 0 && close(fd) != 0) ok = 0;
        ok = ok && rename(path, target) == 0;
    }
    printf("ids %ld sum %llu ms %.3f\n", entries * ids, (unsigned long long)sum, now_ms() - t0);
    free(buffer);
    free(dbytes);
    return ok ? 0 : fail("close", NULL);
}

static int read_log(const char *path) {
    double t0 = now_ms();
    GError *err = NULL;
    GsfInput *in = gsf_input_stdio_new(path, &err);
    if (!in) return fail(path, err);
    GsfInfile *ole = gsf_infile_msole_new(in, &err);
    /* Dropped before the check, so the input is released whether or not the container opened. */
    g_object_unref(in);
    if (!ole) return fail(path, err);
    uint64_t sum = 0, count = 0;
    int n = gsf_infile_num_children(ole);
    for (int i = 0; i < n; ++i) {
        GsfInput *child = gsf_infile_child_by_index(ole, i);
        const char *name = gsf_input_name(child);
        gsf_off_t size = gsf_input_size(child);
        /* With a NULL buffer libgsf returns a pointer to memory owned by the child, so data and
           name may be used only until the unref at the end of the loop. An empty stream may give
           NULL, which is not an error. */
        const guint8 *data = gsf_input_read(child, (size_t)size, NULL);
        if (data == NULL && size > 0) return fail("read", NULL);
        if (strncmp(name, "FIDs", 4) == 0 && size >= 4) {
            uint32_t m = get32(data);
            /* The second condition keeps reads inside the stream: with 16 bytes, k = 2 ends at 4 +
               8 + 4 = 16 and is the last id allowed. The cast makes the sum 64 bits wide, so a
               large k cannot wrap. */
            for (uint32_t k = 0; k < m && 4 + 4 * (gsf_off_t)k + 4 <= size; ++k) sum += get32(data + 4 + 4 * k);
            count += m;
        }
        g_object_unref(child);
    }
    g_object_unref(ole);
    printf("ids %llu sum %llu ms %.3f\n", (unsigned long long)count, (unsigned long long)sum, now_ms() - t0);
    return 0;
}

int main(int argc, char **argv) {
    gsf_init();
    /* Stays 2 when no command matches, so misuse differs from a failed job's 1. */
    int rc = 2;
    if (argc == 6 && strcmp(argv[1], "write") == 0)
        rc = write_log(argv[2], argv[3], atol(argv[4]), atol(argv[5]), 0);
    else if (argc == 6 && strcmp(argv[1], "write-durable") == 0)
        rc = write_log(argv[2], argv[3], atol(argv[4]), atol(argv[5]), 1);
    else if (argc == 3 && strcmp(argv[1], "read") == 0)
        rc = read_log(argv[2]);
    else
        fprintf(stderr, "usage: gsf_checkout_log write|write-durable OUT DETAILS ENTRIES IDS | read IN\n");
    gsf_shutdown();
    return rc;
}

/* Compound files through libgsf, the independent side of the storage tests
 * and benchmark.
 *
 *   gsf_compound from-folder OUT FOLDER   the folder's files as streams, its
 *                                         folders as storages
 *   gsf_compound ids-write OUT STREAMS IDS  STREAMS streams "ids<n>" of IDS
 *                                         32-bit ids (n * IDS + k, little-endian)
 *   gsf_compound ids-read IN              reads every stream of the root
 *
 * ids-write and ids-read print "ids <count> sum <sum> ms <milliseconds>",
 * the time of the work itself (libgsf's open to its close). */
#include <dirent.h>
#include <gsf/gsf-infile-msole.h>
#include <gsf/gsf-infile.h>
#include <gsf/gsf-input-stdio.h>
#include <gsf/gsf-outfile-msole.h>
#include <gsf/gsf-outfile.h>
#include <gsf/gsf-output-stdio.h>
#include <gsf/gsf-utils.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>

/* The monotonic clock is not moved by changes to the system time, so differences between two
   readings are true durations. */
static double now_ms(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

/* Returns 1 so that a caller can report and leave in one statement. A null err prints "failed" in
   place of a library message. */
static int fail(const char *what, GError *err) {
    fprintf(stderr, "gsf_compound: %s: %s\n", what, err ? err->message : "failed");
    return 1;
}

/* Copies one directory level into an open storage and calls itself for subdirectories. The first
   failure ends the loop, and its nonzero result passes up through every level. */
static int add_folder(GsfOutfile *into, const char *folder) {
    DIR *d = opendir(folder);
    if (!d) return fail(folder, NULL);
    struct dirent *e;
    int rc = 0;
    while (rc == 0 && (e = readdir(d)) != NULL) {
        /* Following these two entries would recurse into the same folder or its parent without
           end. */
        if (strcmp(e->d_name, ".") == 0 || strcmp(e->d_name, "..") == 0) continue;
        char path[4096];
        snprintf(path, sizeof path, "%s/%s", folder, e->d_name);
        struct stat st;
        if (stat(path, &st) != 0) { rc = fail(path, NULL); break; }
        int dir = S_ISDIR(st.st_mode);
        GsfOutput *child = gsf_outfile_new_child(into, e->d_name, dir);
        if (!child) { rc = fail(path, NULL); break; }
        if (dir) {
            /* The subfolder is filled completely before its own storage is closed below. */
            rc = add_folder(GSF_OUTFILE(child), path);
        } else {
            FILE *f = fopen(path, "rb");
            if (!f) { rc = fail(path, NULL); break; }
            guint8 buffer[65536];
            size_t n;
            while ((n = fread(buffer, 1, sizeof buffer, f)) > 0) gsf_output_write(child, n, buffer);
            fclose(f);
        }
        gsf_output_close(child);
        g_object_unref(child);
    }
    /* Failures inside the loop break instead of returning, so the directory handle is closed on
       those paths too. */
    closedir(d);
    return rc;
}

/* Returns null after printing the reason, so callers need only set their exit code. */
static GsfOutfile *create(const char *path) {
    GError *err = NULL;
    GsfOutput *out = gsf_output_stdio_new(path, &err);
    if (!out) { fail(path, err); return NULL; }
    GsfOutfile *ole = gsf_outfile_msole_new(out);
    /* The compound file holds its own reference to the output, so this one can go at once. */
    g_object_unref(out);
    return ole;
}

/* Closing the root is what completes the compound file on disk, so a failure here means the file
   is not usable. The reference is dropped either way, and ole must not be used afterwards. */
static int finish(GsfOutfile *ole) {
    int ok = gsf_output_close(GSF_OUTPUT(ole));
    g_object_unref(ole);
    return ok ? 0 : fail("close", NULL);
}

static int ids_write(const char *path, long streams, long ids) {
    /* Started before the file is created and read again after finish, so the printed time covers
       opening and closing. */
    double t0 = now_ms();
    GsfOutfile *ole = create(path);
    if (!ole) return 1;
    guint8 *buffer = malloc((size_t)ids * 4);
    uint64_t sum = 0;
    for (long s = 0; s < streams; ++s) {
        char name[32];
        snprintf(name, sizeof name, "ids%ld", s);
        for (long k = 0; k < ids; ++k) {
            /* Ids run on from stream to stream: with 3 ids each, "ids1" holds 3, 4 and 5. Two such
               streams sum to 15, the figure ids-read should print for the same file. */
            uint32_t v = (uint32_t)(s * ids + k);
            buffer[4 * k] = v & 0xFF;
            buffer[4 * k + 1] = (v >> 8) & 0xFF;
            buffer[4 * k + 2] = (v >> 16) & 0xFF;
            buffer[4 * k + 3] = v >> 24;
            sum += v;
        }
        GsfOutput *child = gsf_outfile_new_child(ole, name, FALSE);
        gsf_output_write(child, (size_t)ids * 4, buffer);
        gsf_output_close(child);
        g_object_unref(child);
    }
    free(buffer);
    int rc = finish(ole);
    printf("ids %ld sum %llu ms %.3f\n", streams * ids, (unsigned long long)sum, now_ms() - t0);
    return rc;
}

static int ids_read(const char *path) {
    double t0 = now_ms();
    GError *err = NULL;
    GsfInput *in = gsf_input_stdio_new(path, &err);
    if (!in) return fail(path, err);
    GsfInfile *ole = gsf_infile_msole_new(in, &err);
    /* The reader keeps its own reference; dropping this one before the check also covers a failed
       open. */
    g_object_unref(in);
    if (!ole) return fail(path, err);
    uint64_t sum = 0, count = 0;
    int n = gsf_infile_num_children(ole);
    for (int i = 0; i < n; ++i) {
        GsfInput *child = gsf_infile_child_by_index(ole, i);
        gsf_off_t size = gsf_input_size(child);
        /* With no buffer given, the library returns memory belonging to child, so the bytes must
           be used before the unref below. */
        const guint8 *data = gsf_input_read(child, (size_t)size, NULL);
        /* An empty stream may give null without being an error. */
        if (data == NULL && size > 0) return fail("read", NULL);
        /* Takes whole ids only: a stream of 10 bytes yields two, and the last 2 bytes are passed
           over. */
        for (gsf_off_t k = 0; k + 4 <= size; k += 4) {
            sum += (uint32_t)data[k] | (uint32_t)data[k + 1] << 8 | (uint32_t)data[k + 2] << 16 |
                   (uint32_t)data[k + 3] << 24;
            ++count;
        }
        g_object_unref(child);
    }
    g_object_unref(ole);
    printf("ids %llu sum %llu ms %.3f\n", (unsigned long long)count, (unsigned long long)sum, now_ms() - t0);
    return 0;
}

int main(int argc, char **argv) {
    gsf_init();
    /* Stays 2 when the arguments match no mode, which tells a usage error from a failed run, 1. */
    int rc = 2;
    if (argc == 4 && strcmp(argv[1], "from-folder") == 0) {
        GsfOutfile *ole = create(argv[2]);
        rc = ole ? add_folder(ole, argv[3]) : 1;
        /* finish comes first in the || so that it runs even after add_folder failed. The result is
           1 if either failed. */
        if (ole) rc = finish(ole) || rc;
    } else if (argc == 5 && strcmp(argv[1], "ids-write") == 0) {
        rc = ids_write(argv[2], atol(argv[3]), atol(argv[4]));
    } else if (argc == 3 && strcmp(argv[1], "ids-read") == 0) {
        rc = ids_read(argv[2]);
    } else {
        fprintf(stderr, "usage: gsf_compound from-folder OUT FOLDER | ids-write OUT STREAMS IDS | ids-read IN\n");
    }
    gsf_shutdown();
    return rc;
}

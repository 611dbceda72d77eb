/* Notes when processes start and what they run, for the start-up timeline.
 *
 *   exec_watch OUTPUT
 *
 * Polls /proc about every half millisecond. For each process that appears
 * after the watcher has started, it writes a line to OUTPUT whenever the
 * process's command line changes (its first sighting, an exec, or a
 * process that rewrites its own, as forked Chromium renderers do):
 *
 *   <epoch ms> <pid> <parent pid> <argument>\x1f<argument>...
 *
 * Prints "ready" on standard output once the processes already there have
 * been read, and runs until it is sent SIGTERM. Polling instead of tracing
 * leaves the timed processes as they are: ptrace stops every thread start. */
#include <dirent.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

enum { kMaxTracked = 4096, kCmdMax = 1024, kWatchMs = 20000 };

struct tracked {
  int pid;
  int ppid;
  double first_seen_ms;
  char cmd[kCmdMax];
};

static struct tracked tracked[kMaxTracked];
static int tracked_count;
static volatile sig_atomic_t stop;

static double now_ms(void) {
  struct timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  return (double)ts.tv_sec * 1e3 + (double)ts.tv_nsec / 1e6;
}

static void on_term(int sig) {
  (void)sig;
  stop = 1;
}

/* The command line with its separators made visible; empty when unreadable. */
static void read_cmdline(int pid, char* out) {
  char path[64];
  snprintf(path, sizeof path, "/proc/%d/cmdline", pid);
  out[0] = '\0';
  FILE* f = fopen(path, "re");
  if (!f) return;
  size_t n = fread(out, 1, kCmdMax - 1, f);
  fclose(f);
  while (n > 0 && out[n - 1] == '\0') --n;
  for (size_t i = 0; i < n; ++i) {
    if (out[i] == '\0') out[i] = '\x1f';
    if (out[i] == '\n') out[i] = ' ';
  }
  out[n] = '\0';
}

static int read_ppid(int pid) {
  char path[64], text[512];
  snprintf(path, sizeof path, "/proc/%d/stat", pid);
  FILE* f = fopen(path, "re");
  if (!f) return 0;
  size_t n = fread(text, 1, sizeof text - 1, f);
  fclose(f);
  text[n] = '\0';
  const char* end = strrchr(text, ')'); /* the name may hold spaces and brackets */
  int ppid = 0;
  if (end) sscanf(end + 1, " %*c %d", &ppid);
  return ppid;
}

static int known(int pid) {
  for (int i = 0; i < tracked_count; ++i)
    if (tracked[i].pid == pid) return i;
  return -1;
}

/* Adds every process not seen yet. */
static void scan(FILE* out, int first) {
  DIR* proc = opendir("/proc");
  if (!proc) return;
  struct dirent* entry;
  while ((entry = readdir(proc)) != NULL) {
    char* end;
    long pid = strtol(entry->d_name, &end, 10);
    if (*end != '\0' || pid <= 0 || known((int)pid) >= 0) continue;
    if (tracked_count == kMaxTracked) break;
    struct tracked* t = &tracked[tracked_count++];
    t->pid = (int)pid;
    t->first_seen_ms = first ? -1 : now_ms();
    t->cmd[0] = '\0';
    t->ppid = 0;
    if (!first) {
      t->ppid = read_ppid(t->pid);
      read_cmdline(t->pid, t->cmd);
      fprintf(out, "%.3f %d %d %s\n", t->first_seen_ms, t->pid, t->ppid, t->cmd);
    }
  }
  closedir(proc);
}

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: exec_watch OUTPUT\n");
    return 2;
  }
  FILE* out = fopen(argv[1], "we");
  if (!out) {
    perror(argv[1]);
    return 1;
  }
  signal(SIGTERM, on_term);
  scan(out, 1);
  printf("ready\n");
  fflush(stdout);
  const struct timespec pause = {0, 500 * 1000};
  while (!stop) {
    scan(out, 0);
    const double now = now_ms();
    for (int i = 0; i < tracked_count; ++i) {
      struct tracked* t = &tracked[i];
      if (t->first_seen_ms < 0 || now - t->first_seen_ms > kWatchMs) continue;
      char cmd[kCmdMax];
      read_cmdline(t->pid, cmd);
      if (cmd[0] != '\0' && strcmp(cmd, t->cmd) != 0) {
        strcpy(t->cmd, cmd);
        fprintf(out, "%.3f %d %d %s\n", now, t->pid, t->ppid, cmd);
      }
    }
    nanosleep(&pause, NULL);
  }
  fclose(out);
  return 0;
}

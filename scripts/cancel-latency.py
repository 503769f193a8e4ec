"""Cancel latency after interpretation, outside CI: how long a conversion
takes to end once it is cancelled during the document passes or the
writing, through the command line (SIGINT) and through the C interface
(nxpdf_cancel), the median of five runs at delays spread over what follows
interpretation.

  python3 scripts/cancel-latency.py BUILD_DIR PDF [--memory-limit-mb N] [--threads N]
"""

import argparse
import ctypes
import os
import signal
import statistics
import subprocess
import sys
import tempfile
import threading
import time

PROGRESS = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_int, ctypes.c_uint32, ctypes.c_uint32, ctypes.c_void_p)


class Options(ctypes.Structure):
    _fields_ = [("struct_size", ctypes.c_uint32), ("version", ctypes.c_uint32), ("first_page", ctypes.c_uint32),
                ("page_count", ctypes.c_uint32), ("memory_limit", ctypes.c_uint64),
                ("reserved_setting", ctypes.c_uint32), ("threads", ctypes.c_uint32), ("password", ctypes.c_char_p),
                ("progress", PROGRESS), ("user_data", ctypes.c_void_p)]


def stage_times(convert, pdf, out, args):
    # The seconds interpretation and what follows it take, uncancelled.
    run = subprocess.run([convert, "--quiet", "--stage-times", "--threads", str(args.threads), "--memory-limit-mb",
                          str(args.memory_limit_mb), pdf, out], capture_output=True, text=True)
    fields = run.stderr.split()
    interpret = float(fields[fields.index("interpret") + 1])
    after = float(fields[fields.index("after") + 1])
    return run.returncode, interpret, after


def cli_latency(convert, pdf, out, args, delay):
    started = time.monotonic()
    process = subprocess.Popen([convert, "--quiet", "--threads", str(args.threads), "--memory-limit-mb",
                                str(args.memory_limit_mb), pdf, out], stderr=subprocess.DEVNULL)
    time.sleep(max(0.0, delay - (time.monotonic() - started)))
    sent = time.monotonic()
    process.send_signal(signal.SIGINT)
    status = process.wait()
    return time.monotonic() - sent, status


def api_latency(library, pdf, out, args, delay_after_pages):
    interpreted = threading.Event()

    def progress(stage, done, total, user):
        if stage == 2 and done == total:
            interpreted.set()
        return 1

    callback = PROGRESS(progress)
    options = Options()
    library.nxpdf_options_init(ctypes.byref(options))
    options.memory_limit = args.memory_limit_mb << 20
    options.threads = args.threads
    options.progress = callback
    handle = ctypes.c_void_p()
    assert library.nxpdf_create(ctypes.byref(options), ctypes.byref(handle)) == 0
    result = {}

    def convert():
        result["status"] = library.nxpdf_convert_file(handle, pdf.encode(), out.encode())

    worker = threading.Thread(target=convert)
    worker.start()
    interpreted.wait()
    time.sleep(delay_after_pages)
    sent = time.monotonic()
    library.nxpdf_cancel(handle)
    worker.join()
    latency = time.monotonic() - sent
    library.nxpdf_destroy(handle)
    return latency, result["status"]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("pdf")
    parser.add_argument("--memory-limit-mb", type=int, default=4096)
    parser.add_argument("--threads", type=int, default=1)
    args = parser.parse_args()
    convert = os.path.join(args.build, "tools", "nxpdf-convert")
    library = ctypes.CDLL(os.path.join(args.build, "src", "libnxpdfconv.so"))
    library.nxpdf_options_init.argtypes = [ctypes.c_void_p]
    library.nxpdf_create.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
    library.nxpdf_convert_file.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_char_p]
    library.nxpdf_cancel.argtypes = [ctypes.c_void_p]
    library.nxpdf_destroy.argtypes = [ctypes.c_void_p]
    with tempfile.TemporaryDirectory() as folder:
        out = os.path.join(folder, "out.docx")
        status, interpret, after = stage_times(convert, args.pdf, out, args)
        print(f"uncancelled: status {status}, interpretation {interpret:.2f} s, after it {after:.2f} s")
        # Five points spread over what follows interpretation.
        fractions = [0.1, 0.3, 0.5, 0.7, 0.9]
        cli = [cli_latency(convert, args.pdf, out, args, 0.3 + interpret + f * after) for f in fractions]
        api = [api_latency(library, args.pdf, out, args, f * after) for f in fractions]
        for name, runs in (("CLI (SIGINT)", cli), ("C interface (nxpdf_cancel)", api)):
            latencies = [latency for latency, _ in runs]
            statuses = sorted({status for _, status in runs})
            print(f"{name}: median {statistics.median(latencies):.3f} s, max {max(latencies):.3f} s, "
                  f"runs {' '.join(f'{x:.3f}' for x in latencies)}, statuses {statuses}")


if __name__ == "__main__":
    sys.exit(main())

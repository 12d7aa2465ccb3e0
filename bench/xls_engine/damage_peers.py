"""Recovered cells per kind of damage: ombrel beside LibreOffice headless and Gnumeric's ssconvert.

Usage: damage_peers.py BUILD_DIR

xls_bench_tool writes an intact workbook and one damaged copy per kind (the damage suite's
kinds); each program converts every copy to .xlsx, and compare_workbooks.py counts the cells that
match the intact original at the same sheet and address (a peer that imports damaged bytes as
text gets no credit for them).
"""
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
COMPARE = os.path.join(HERE, "..", "..", "tests", "xls_engine", "compare_workbooks.py")


def run(command, timeout=120):
    try:
        subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=timeout, check=False)
    except subprocess.TimeoutExpired:
        pass


def main():
    build = sys.argv[1]
    with tempfile.TemporaryDirectory(prefix="ombrel-damage-") as work:
        subprocess.run([os.path.join(build, "bin", "xls_bench_tool"), "damage", work], check=True)
        kinds = sorted(name[:-4] for name in os.listdir(work) if name.endswith(".xls") and name != "intact.xls")
        programs = ["ombrel", "LibreOffice", "ssconvert"]
        pairs = []
        for kind in kinds:
            source = os.path.join(work, kind + ".xls")
            outputs = {program: os.path.join(work, "%s.%s.xlsx" % (kind, program)) for program in programs}
            run([os.path.join(build, "bin", "xls_bench_tool"), "repair", source, outputs["ombrel"]])
            lo_out = os.path.join(work, "lo-" + kind)
            run(["soffice", "--headless", "--norestore", "-env:UserInstallation=file://%s/lo-profile" % work,
                 "--convert-to", "xlsx", "--outdir", lo_out, source])
            if os.path.exists(os.path.join(lo_out, kind + ".xlsx")):
                os.rename(os.path.join(lo_out, kind + ".xlsx"), outputs["LibreOffice"])
            run(["ssconvert", source, outputs["ssconvert"]])
            for program in programs:
                pairs.append((kind, program, os.path.join(work, "intact.xls"), outputs[program]))
        with open(os.path.join(work, "pairs.tsv"), "w", encoding="utf-8") as listing:
            for _, _, original, output in pairs:
                listing.write("%s\t%s\n" % (original, output))
        result = subprocess.run(["/usr/bin/python3", COMPARE, os.path.join(work, "pairs.tsv")],
                                capture_output=True, text=True, check=True)
        table = {}
        for (kind, program, _, _), line in zip(pairs, result.stdout.splitlines()):
            fields = line.split("\t")
            table[(kind, program)] = (int(fields[3]), int(fields[2]))
        print("%-26s %12s %12s %12s" % ("damage kind", *programs))
        for kind in kinds:
            cells = ["%5d/%-5d" % table[(kind, program)] for program in programs]
            print("%-26s %12s %12s %12s" % (kind, *cells))


if __name__ == "__main__":
    main()

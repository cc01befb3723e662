"""The sample machines in examples/machines are what scripts/make_sample_machines.py writes: a change of the script
without a new run (or a hand edit of a shipped file) shows here. VMGC files are compared inflated, since the bytes of
a zlib stream depend on the zlib version."""

import pathlib
import subprocess
import sys
import zlib

ROOT = pathlib.Path(__file__).resolve().parents[2]
SHIPPED = ROOT / 'examples' / 'machines'


def content(path):
    data = path.read_bytes()
    return zlib.decompress(data) if path.suffix.lower() == '.vmgc' else data


def test_shipped_sample_machines_are_the_generators_output(tmp_path):
    subprocess.run([sys.executable, str(ROOT / 'scripts' / 'make_sample_machines.py'), str(tmp_path)], check=True,
                   capture_output=True)
    made = sorted(p.relative_to(tmp_path) for p in tmp_path.rglob('*') if p.is_file())
    shipped = sorted(p.relative_to(SHIPPED) for p in SHIPPED.rglob('*') if p.is_file())
    assert made == shipped
    assert any(p.suffix == '.vmgc' for p in made)
    for rel in made:
        assert content(tmp_path / rel) == content(SHIPPED / rel), rel

"""The sample machines in examples/machines and the example machine's model in examples/machine/vm are what
scripts/make_sample_machines.py writes: a change of the script without a new run (or a hand edit of a shipped file) shows here. VMGC files are compared inflated, since the bytes of
a zlib stream depend on the zlib version."""

import pathlib
import subprocess
import sys
import zlib

ROOT = pathlib.Path(__file__).resolve().parents[2]
SHIPPED = ROOT / 'examples' / 'machines'
EXAMPLE_VM = ROOT / 'examples' / 'machine' / 'vm'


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


def files(folder):
    return sorted(p.relative_to(folder) for p in folder.rglob('*') if p.is_file())


def test_example_machine_model_is_the_gantry(tmp_path):
    subprocess.run([sys.executable, str(ROOT / 'scripts' / 'make_sample_machines.py'), str(tmp_path / 'machines'),
                    str(tmp_path / 'vm')], check=True, capture_output=True)
    assert files(tmp_path / 'vm') == files(EXAMPLE_VM) == files(SHIPPED / 'gantry_xyz')
    for rel in files(EXAMPLE_VM):
        assert content(tmp_path / 'vm' / rel) == content(EXAMPLE_VM / rel), rel

"""The package's face: every public name documented and present in the type
stubs, with the members the stubs list."""
import ast
import inspect
import os

import zetconv2 as zc


def stub_tree():
    with open(os.path.join(os.path.dirname(zc.__file__), "__init__.pyi")) as f:
        return ast.parse(f.read())


def public_members(cls):
    return {n for n in dir(cls) if not n.startswith("_")}


def test_every_public_name_is_documented_and_in_the_stubs():
    tree = stub_tree()
    top = {}
    for node in tree.body:
        if isinstance(node, (ast.FunctionDef, ast.ClassDef)):
            top[node.name] = node
        elif isinstance(node, ast.AnnAssign):
            top[node.target.id] = node
    for name in zc.__all__:
        obj = getattr(zc, name)
        assert name in top, f"{name} missing from the stubs"
        if callable(obj):
            assert (obj.__doc__ or "").strip(), f"{name} has no docstring"
        if inspect.isclass(obj):
            stubbed = {n.name for n in top[name].body if isinstance(n, ast.FunctionDef)} - {"__init__"}
            assert stubbed == public_members(obj), name
            for member in public_members(obj):
                assert (getattr(obj, member).__doc__ or "").strip(), f"{name}.{member} has no docstring"
    assert set(zc.__all__) | {"__version__", "Team"} >= {n for n in top}


def test_fast_functions_keep_their_signatures():
    assert str(inspect.signature(zc.to_i420)) == "(frame, format, flip=False, out=None, team=None)"
    assert str(inspect.signature(zc.from_i420)) == "(y, u, v, format, flip=False, out=None, team=None)"
    assert str(inspect.signature(zc.VideoFilter.temporal)) == "(self, /, frame, out=None, team=None)"

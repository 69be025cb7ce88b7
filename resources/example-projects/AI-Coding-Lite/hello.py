"""A first program: prints a greeting."""


def greeting(name: str = "world") -> str:
    return f"Hello, {name}!"


if __name__ == "__main__":
    print(greeting())

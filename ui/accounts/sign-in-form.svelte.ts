// The sign-in screen's form state and its four actions. Success shows up only through the
// session listener; here only the error line is set.
import { backendErrorText, type FormKind } from '$lib/backend/error-text';

export type SignInMethod = 'code' | 'password';
export type PasswordMode = 'signup' | 'signin';

type AuthResult = Promise<{ error: unknown }>;

/** The Auth calls the form needs (the backend client's, or a fake in tests). */
export interface SignInAuth {
  requestCode(email: string): AuthResult;
  verifyCode(email: string, code: string): AuthResult;
  signUp(email: string, password: string, username: string): AuthResult;
  signIn(email: string, password: string): AuthResult;
}

export class SignInForm {
  email = $state('');
  method = $state<SignInMethod>('code');
  mode = $state<PasswordMode>('signup');
  codeSent = $state(false);
  code = $state('');
  password = $state('');
  signUpName = $state('');
  errorText = $state('');
  busy = $state(false);

  constructor(private readonly auth: SignInAuth) {}

  async requestCode(): Promise<void> {
    await this.#attempt('code', () => this.auth.requestCode(this.email), () => {
      this.codeSent = true;
    });
  }

  async verifyCode(): Promise<void> {
    await this.#attempt('code', () => this.auth.verifyCode(this.email, this.code.trim()));
  }

  async submitPassword(): Promise<void> {
    await this.#attempt('password', () =>
      this.mode === 'signup'
        ? this.auth.signUp(this.email, this.password, this.signUpName.trim())
        : this.auth.signIn(this.email, this.password),
    );
  }

  usePassword(): void {
    this.method = 'password';
    this.errorText = '';
  }

  useCode(): void {
    this.method = 'code';
    this.errorText = '';
  }

  toggleMode(): void {
    this.mode = this.mode === 'signup' ? 'signin' : 'signup';
    this.errorText = '';
  }

  useOtherEmail(): void {
    this.codeSent = false;
    this.code = '';
    this.errorText = '';
  }

  async #attempt(kind: FormKind, call: () => AuthResult, onSuccess?: () => void): Promise<void> {
    this.errorText = '';
    this.busy = true;
    let error: unknown;
    try {
      error = (await call()).error;
    } catch (thrown) {
      error = thrown;
    } finally {
      this.busy = false;
    }
    if (error) this.errorText = backendErrorText(error, kind);
    else onSuccess?.();
  }
}
